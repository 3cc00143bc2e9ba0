// Build and install step: writes the installed version (the project's version) into the
// machine-wide registry the programs beside it read, or the one DUVA_HKLM_DB names.
#include <cstdio>

#include "client/core/InstalledVersion.h"
#include "platform/text/Utf.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: RegisterVersion <version>\n");
        return 2;
    }
    if (const std::uint32_t err = writeInstalledVersion(platform::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "RegisterVersion: the version could not be written (error %u)\n", err);
        return 1;
    }
    return 0;
}
