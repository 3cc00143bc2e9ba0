/*
 * Hands the command line to the application object and returns its exit code.
 */
#include "client/app/KavoApp.h"

int main(int argc, char** argv) {
    CKavoApp app;
    return app.run(argc, argv);
}
