#pragma once
// What a writer of ours that died leaves behind: a temp file marked as ours that nobody holds.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/fs/RootFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/text/Utf.h"

namespace testenv {

// Made in `folder` by a child that exits without cleaning up; its name, or "" when none was made.
inline std::string leftoverOfADeadWriter(const std::string& folder) {
    int made[2];
    if (::pipe(made) != 0) return {};
    pid_t writer = ::fork();
    if (writer == 0) {
        platform::fs::RootFolder root;
        platform::fs::TempFile temp;
        if (FAILED(platform::fs::RootFolder::open(platform::fromUtf8(folder), root)) ||
            FAILED(platform::fs::TempFile::create(root, u"", temp)))
            ::_exit(1);
        [[maybe_unused]] auto n = ::write(made[1], temp.name().data(), temp.name().size());
        ::_exit(0);   // no destructor: the file stays
    }
    ::close(made[1]);
    char name[64] = {};
    const ssize_t n = writer > 0 ? ::read(made[0], name, sizeof name) : -1;
    ::close(made[0]);
    if (writer > 0) ::waitpid(writer, nullptr, 0);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

} // namespace testenv
