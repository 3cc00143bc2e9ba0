/*
 * Turns the UTF-8 arguments after the program name into UTF-16 and returns the application's
 * result.
 */
#include "server/app/DVUServerApp.h"
#include "platform/text/Utf.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(platform::fromUtf8(argv[i]));
    CDVUServerApp app;
    return app.run(args);
}
