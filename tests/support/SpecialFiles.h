#pragma once
// FIFOs, sockets and device nodes for the tests that check they are never opened, and a watch
// that tells whether anything opened, read or wrote them.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace testenv {

enum class Special { Fifo, Socket, Device };

inline const char* specialName(Special kind) {
    return kind == Special::Fifo ? "FIFO" : kind == Special::Socket ? "socket" : "device";
}

// Makes the special file at `path`: 0 or the errno. A device node is the null device's (1, 3),
// which only root (CAP_MKNOD) may make.
inline int makeSpecial(Special kind, const std::string& path) {
    switch (kind) {
    case Special::Fifo:
        return ::mkfifo(path.c_str(), 0666) == 0 ? 0 : errno;
    case Special::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) return ENAMETOOLONG;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        int err = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }
    case Special::Device:
        return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? 0 : errno;
    }
    return EINVAL;
}

// The kinds this process may make in `folder`; a device node needs CAP_MKNOD.
inline std::vector<Special> makeableSpecials(const std::string& folder, std::string* note = nullptr) {
    std::vector<Special> kinds = {Special::Fifo, Special::Socket};
    const std::string probe = folder + "/.device-probe";
    if (makeSpecial(Special::Device, probe) == 0) {
        ::unlink(probe.c_str());
        kinds.push_back(Special::Device);
    } else if (note) {
        *note = "device nodes left out: this process may not make them (" + std::string(std::strerror(errno)) + ")";
    }
    return kinds;
}

inline bool isSpecialAt(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

// Watches files for being opened, read or written.
class OpenWatch {
public:
    OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool add(const std::string& path) {
        return fd_ >= 0 &&
               ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0;
    }
    // How many opens, reads and writes happened since the last call.
    int events() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got <= 0) return n;
            for (char* p = buf; p < buf + got;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->mask & (IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) ++n;
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

private:
    int fd_;
};

// The special files of a table of both sides, each watched: per kind, "src-<kind>" only in the
// source, "dst-<kind>" only in the target, and "over-<kind>" in the target where the caller
// puts a file of that name in the source. Their paths; false when one could not be made.
inline bool makeSpecialsOnBothSides(const std::vector<Special>& kinds, const std::string& src, const std::string& dst,
                                    OpenWatch& watch, std::vector<std::string>& paths) {
    for (Special kind : kinds) {
        const std::string k = specialName(kind);
        for (const std::string& path : {src + "/src-" + k, dst + "/dst-" + k, dst + "/over-" + k}) {
            if (makeSpecial(kind, path) != 0 || !watch.add(path)) return false;
            paths.push_back(path);
        }
    }
    return true;
}

// The last names of the paths.
inline std::set<std::string> lastNames(const std::vector<std::string>& paths) {
    std::set<std::string> names;
    for (const std::string& path : paths) names.insert(path.substr(path.rfind('/') + 1));
    return names;
}

} // namespace testenv
