/*
 * Puts into words who holds a lock file and why a named lock cannot be made. findLockHolder
 * matches an open file's device and inode against the kernel's lock table, then fills in the user
 * and program from the process's /proc entries. describeLockTrouble follows a name's path from the
 * outermost folder inward, then looks at the lock files, and returns the first fault it meets; who
 * holds the guard is asked last. Nothing here creates a file or takes a lock, so an answer is a
 * snapshot that may be out of date by the time it is read.
 */
#include "platform/lock/LockReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/folders/KnownFolders.h"
#include "platform/lock/LockFd.h"
#include "platform/lock/LockFolder.h"
#include "platform/lock/LockName.h"

namespace platform::lock {

namespace {

// Falls back to the number both when the uid has no account (the call succeeds but `found` stays
// null) and when the lookup fails, for instance because the entry does not fit the buffer.
std::string accountName(std::uint32_t uid) {
    struct passwd entry{};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

std::string modeText(mode_t mode) {
    char text[8];
    // The mask drops the file-type bits, leaving at most four octal digits: 01777 prints as
    // "1777", 0755 as "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// "(owner ann, mode 0755)"
std::string ownerAndMode(const struct stat& st) {
    return "(owner " + accountName(st.st_uid) + ", mode " + modeText(st.st_mode) + ")";
}

// The user and name of a process, where this process may read them.
void describeProcess(LockHolder& h) {
    std::ifstream status("/proc/" + std::to_string(h.pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        // The line carries several ids; the first one is the real uid, and the rest are ignored.
        std::istringstream fields(line.substr(4));
        unsigned long uid = 0;
        if (fields >> uid) {
            h.userKnown = true;
            h.uid = static_cast<std::uint32_t>(uid);
            h.user = accountName(h.uid);
        }
        break;
    }
    // If the process has ended meanwhile, neither file opens: `userKnown` stays false and
    // `program` empty, and describeHolder leaves both out.
    std::ifstream comm("/proc/" + std::to_string(h.pid) + "/comm");
    std::getline(comm, h.program);
}

// The trouble with a lock folder at `path`, or empty.
std::string folderTrouble(const std::string& path, LockScope scope) {
    struct stat st{};
    // lstat looks at the last component itself, so a link is reported as a link instead of being
    // judged by its target.
    if (::lstat(path.c_str(), &st) != 0) {
        // A missing shared folder is made by whoever comes first.
        if (errno == ENOENT && scope == LockScope::Machine) return {};
        return "the lock folder " + path + " cannot be reached: " + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) return "the lock folder " + path + " is a link " + ownerAndMode(st);
    if (!S_ISDIR(st.st_mode)) return "the lock folder " + path + " is not a folder " + ownerAndMode(st);
    // All ten bits must be set: 0777 without the sticky bit fails just as 0755 does.
    if (scope == LockScope::Machine && (st.st_mode & 01777) != 01777)
        return "the lock folder " + path + " " + ownerAndMode(st) + " is not open to every user with the sticky bit";
    if (scope == LockScope::User && (st.st_uid != ::getuid() || (st.st_mode & 077) != 0))
        return "the lock folder " + path + " " + ownerAndMode(st) + " is not this user's own";
    return {};
}

// The trouble with a lock file at `path`, or empty.
std::string fileTrouble(const std::string& path) {
    struct stat st{};
    // A file that cannot be looked up is no trouble here, because openLockFile makes a missing one
    // on demand.
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "the lock file " + path + " is a link " + ownerAndMode(st);
    if (!S_ISREG(st.st_mode)) return "the lock file " + path + " is not a plain file " + ownerAndMode(st);
    if (st.st_nlink != 1) return "the lock file " + path + " " + ownerAndMode(st) + " has other names as well";
    // A trial open with the flags openLockFile uses, so a refusal by permissions shows up here
    // too. O_NONBLOCK keeps it from hanging should a pipe have taken the file's place since the
    // lstat.
    LockFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return "the lock file " + path + " " + ownerAndMode(st) + " cannot be opened: " + std::strerror(errno);
    return {};
}

} // namespace

bool findLockHolder(int fd, LockHolder& out) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return false;
    std::ifstream table("/proc/locks");
    std::string line;
    LockHolder shared;
    while (std::getline(table, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, advisory, access, device;
        int pid = 0;
        if (!(fields >> number >> kind) || kind == "->") continue;
        // This process is skipped because the callers want to hear of others, and its own handles
        // would otherwise match. Entries without a usable pid cannot be described.
        if (!(fields >> advisory >> access >> pid >> device) || pid <= 0 || pid == ::getpid()) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // The device numbers are hexadecimal and the inode decimal: "08:01:5678" is major 8, minor
        // 1, inode 5678.
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode != st.st_ino || major != ::major(st.st_dev) || minor != ::minor(st.st_dev)) continue;
        // An exclusive holder ends the search at once. A shared one is only remembered, the first
        // of them, and is described after the whole table has been read without finding a writer.
        if (access == "WRITE") {
            out = LockHolder{};
            out.pid = pid;
            describeProcess(out);
            return true;
        }
        if (shared.pid == 0) shared.pid = pid;
    }
    if (shared.pid == 0) return false;
    describeProcess(shared);
    out = shared;
    return true;
}

std::string describeHolder(const LockHolder& holder) {
    std::string text = "process " + std::to_string(holder.pid);
    if (!holder.program.empty()) text += " (" + holder.program + ")";
    if (holder.userKnown) text += " of user " + holder.user;
    return text;
}

std::string describeLockTrouble(std::u16string_view name) {
    const LockName parsed = parseLockName(name);
    if (parsed.rest.empty()) return "the lock has no name";
    std::string folder = parsed.scope == LockScope::User ? platform::runtimeFolder() : machineLockFolder();
    if (folder.empty()) return "the user's runtime folder belongs to someone else";
    const std::vector<std::string> parts = lockPathComponents(parsed.rest);
    // With the pieces "A+" and "B" this checks the top folder, then "A+" below it, and stops; "B"
    // is the stem of the files and not a folder.
    for (std::size_t i = 0;; ++i) {
        if (std::string trouble = folderTrouble(folder, parsed.scope); !trouble.empty()) return trouble;
        if (i + 1 >= parts.size()) break;
        folder += "/" + parts[i];
    }
    const std::string stem = folder + "/" + parts.back();
    // These suffixes must match the ones NamedMutex appends, or a fault in one of its files goes
    // unnoticed.
    for (const char* suffix : {".guard", ".mutex", ".owner"})
        if (std::string trouble = fileTrouble(stem + suffix); !trouble.empty()) return trouble;
    // A creator that keeps the guard keeps everyone else from the name.
    LockFd guard(::open((stem + ".guard").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // The guard is merely opened, not locked, so asking does not get in a creator's way. A guard
    // file nobody holds has no entry in the table and yields no trouble.
    LockHolder holder;
    if (guard.valid() && findLockHolder(guard.get(), holder))
        return "the lock's guard " + stem + ".guard is held by " + describeHolder(holder);
    return {};
}

} // namespace platform::lock
