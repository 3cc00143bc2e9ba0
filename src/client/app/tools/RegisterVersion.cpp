// Build and install step: writes the installed version (the project's version) under both
// products' keys of the machine-wide registry that the programs of its layout read, or of the
// one DUVA_HKLM_DB names.
#include <cstdio>

#include "client/core/InstalledVersion.h"
#include "common/ProductNames.h"
#include "platform/text/Utf.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: RegisterVersion <version>\n");
        return 2;
    }
    for (const char16_t* key : {product::kClientRegKey, product::kServerRegKey}) {
        if (const std::uint32_t err = writeInstalledVersion(key, platform::fromUtf8(argv[1]))) {
            std::fprintf(stderr, "RegisterVersion: the version could not be written (error %u)\n", err);
            return 1;
        }
    }
    return 0;
}
