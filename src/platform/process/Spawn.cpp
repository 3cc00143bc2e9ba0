/*
 * Checks a program path and its arguments, builds a null-terminated argv over its own copies, and
 * hands both to posix_spawn with attributes that reset signals and start a new session. The
 * attribute records live in a setup object for the length of the call, and errors from either step
 * come back as Win32 codes.
 */
#include "platform/process/Spawn.h"

#include <csignal>
#include <spawn.h>

#include "platform/error/Win32Error.h"

extern char** environ;

namespace platform::process {

namespace {

// Owns the attribute and file-action records of one spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        ok_ = ::posix_spawnattr_init(&attr_) == 0;
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0 && ok_;
    }
    ~SpawnSetup() {
        ::posix_spawnattr_destroy(&attr_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare() {
        if (!ok_) return ENOMEM;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int rc = ::posix_spawnattr_setsigmask(&attr_, &none)) return rc;
        if (int rc = ::posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
        // The mask and default sets above take effect only with their flags set here; without
        // SETSIGDEF, signals we ignore would stay ignored in the child.
        if (int rc = ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_SETSID))
            return rc;
        // Descriptors without close-on-exec (from libraries we do not control) stay ours too.
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }

    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    bool ok_ = false;
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
};

} // namespace

std::uint32_t spawnProgram(const std::string& program, const std::vector<std::string>& args, pid_t& pid) {
    pid = -1;
    // An embedded NUL would cut the C string short, so the program run would differ from the one
    // named; the arguments get the same test.
    if (program.empty() || program.front() != '/' || program.find('\0') != std::string::npos)
        return win32::ERROR_INVALID_PARAMETER;
    for (const auto& a : args)
        if (a.find('\0') != std::string::npos) return win32::ERROR_INVALID_PARAMETER;

    std::vector<std::string> store;
    store.reserve(args.size() + 1);
    store.push_back(program);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    // These pointers reach into `store`, which must not change or go away before posix_spawn
    // returns.
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (int rc = setup.prepare()) return win32FromErrno(rc);
    pid_t child = -1;
    int rc = ::posix_spawn(&child, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
    if (rc != 0) return win32FromErrnoAt(rc, program);
    pid = child;
    return 0;
}

} // namespace platform::process
