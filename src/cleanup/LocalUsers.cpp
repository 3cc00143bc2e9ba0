/*
 * Reads the passwd file line by line and keeps the lines that parse as accounts. parseLine splits
 * a line at its colons and lets parseId check the two numbers; a line it refuses is dropped
 * without ending the read. Only a file that cannot be opened or read makes the whole call fail.
 */
#include "cleanup/LocalUsers.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "platform/error/Win32Error.h"

namespace {

bool parseId(std::string_view text, unsigned long& out) {
    // Ten digits are enough for the largest 32-bit number, 4294967295, and the limit keeps the sum
    // below from overflowing a 64-bit unsigned long.
    if (text.empty() || text.size() > 10) return false;
    unsigned long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v > 0xFFFFFFFEul) return false;  // (uid_t)-1 names nobody
    out = v;
    return true;
}

bool parseLine(const std::string& line, LocalUser& user) {
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    while (true) {
        auto colon = rest.find(':');
        // Empty fields count too: "a::b" gives "a", "" and "b". For the last field colon is npos,
        // so substr takes all that remains.
        fields.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    unsigned long uid = 0, gid = 0;
    if (fields.size() != 7 || fields[0].empty() || !parseId(fields[2], uid) || !parseId(fields[3], gid)) return false;
    // NIS inclusion lines ("+name", "-name") are not accounts of this computer.
    if (fields[0].front() == '+' || fields[0].front() == '-') return false;
    user.name = std::string(fields[0]);
    user.uid = static_cast<uid_t>(uid);
    user.gid = static_cast<gid_t>(gid);
    user.home = std::string(fields[5]);
    return true;
}

} // namespace

HRESULT enumLocalUsers(const SweeproEnvironment& env, std::vector<LocalUser>& users) {
    users.clear();
    // Cleared so that an old errno is not reported; if the failed open sets none, ENOENT stands in
    // for it.
    errno = 0;
    std::ifstream in(env.passwdFile);
    if (!in) {
        std::printf("Error: %u\n", platform::win32FromErrnoAt(errno ? errno : ENOENT, env.passwdFile));
        return E_FAIL;
    }
    std::string line;
    while (std::getline(in, line)) {
        LocalUser user;
        if (parseLine(line, user)) users.push_back(std::move(user));
    }
    // getline stops the same way at the end of the file and on a read error. bad() tells them
    // apart, and a half-read list is not handed out.
    if (in.bad()) {
        std::printf("Error: %u\n", platform::win32FromErrno(EIO));
        users.clear();
        return E_FAIL;
    }
    return S_OK;
}
