#pragma once
// Restore-point description files as the tests and the screenshots handle them: the ones in a
// task's folder, and the creation time inside one, set afterwards so that points made by real
// runs lie apart (or together) as a test needs.
#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace testenv {

// The ".REP" files of a folder.
inline std::vector<std::string> descriptionFiles(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".REP") out.push_back(folder + "/" + name);
        }
        ::closedir(d);
    }
    return out;
}

// The description starts with its header text "DuvaRestorePoint" and a line feed (UTF-16LE),
// then the time's marker 0x8000000A and the seconds as an i64. False when it does not.
inline bool setDescriptionTime(const std::string& description, std::int64_t seconds) {
    std::vector<std::uint8_t> bytes = readBytes(description);
    constexpr std::size_t kMarker = 2 * 16 + 2;
    if (bytes.size() < kMarker + 12 || bytes[kMarker] != 0x0A || bytes[kMarker + 3] != 0x80) return false;
    for (int i = 0; i < 8; ++i)
        bytes[kMarker + 4 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(seconds) >> (8 * i));
    writeBytes(description, bytes);
    return true;
}

} // namespace testenv
