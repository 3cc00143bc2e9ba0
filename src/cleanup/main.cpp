/*
 * Converts the arguments after the program name to UTF-16 and returns the clean-up's exit code as
 * the program's own.
 */
#include <string>
#include <vector>

#include "cleanup/Sweepro.h"
#include "cleanup/SweeproEnvironment.h"
#include "platform/text/Utf.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(platform::fromUtf8(argv[i]));
    return runSweepro(args, machineEnvironment());
}
