/*
 * Moves a file or folder into a trash folder by renaming it, and records where it came from in a
 * .trashinfo file beside it. moveToTrash first resolves the entry's parent, then picks a trash on
 * the entry's own file system: the one under the local data folder if that shares its device, else
 * one at the top of its mount. The info file is written and flushed before the rename and removed
 * again if the rename fails, so an entry moved by this code has its record.
 */
#include "platform/fs/Trash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders/KnownFolders.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"
#include "platform/handle/UniqueFd.h"
#include "platform/text/Utf.h"

namespace platform::fs {

using detail::errorAt;

namespace {

constexpr int kMaxNameAttempts = 10000;

// Only the parent is resolved, never the last step, so a link given to moveToTrash is itself moved
// and not what it points to. An empty result leaves realpath's errno for the caller to report.
std::string absoluteParent(const std::string& path) {
    char buf[PATH_MAX];
    std::string parent = detail::parentOf(path);
    if (!::realpath(parent.c_str(), buf)) return {};
    return buf;
}

int deviceOf(const std::string& path, std::uint64_t& dev) {
    struct statx st{};
    if (int err = detail::statPath(path, true, st)) return err;
    dev = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    return 0;
}

// The device of a folder that may not exist yet: that of its nearest existing ancestor.
bool deviceOfNearest(std::string path, std::uint64_t& dev) {
    for (;;) {
        // A failed look-up climbs one level: with only /home/u present, /home/u/x/Trash is tried,
        // then /home/u/x, and /home/u gives the device.
        if (deviceOf(path, dev) == 0) return true;
        if (path == "/" || path.empty()) return false;
        path = detail::parentOf(path);
    }
}

// The mount point holding `folder` (an absolute folder without links).
std::string topDirOf(const std::string& folder, std::uint64_t dev) {
    std::string cur = folder;
    // Climbs while the parent is on the same device: from /mnt/usb/a, with /mnt on another device,
    // it stops at /mnt/usb.
    while (cur != "/") {
        std::string up = detail::parentOf(cur);
        std::uint64_t upDev = 0;
        if (deviceOf(up, upDev) != 0 || upDev != dev) break;
        cur = up;
    }
    return cur;
}

// A trash folder of ours: a real folder owned by us that nobody else may enter.
int ensurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct statx st{};
    if (int err = detail::statPath(path, false, st)) return err;
    if (!S_ISDIR(st.stx_mode) || st.stx_uid != ::getuid()) return EACCES;
    return 0;
}

// Percent-encodes byte by byte, keeping slashes: "a b%" becomes "a%20b%25". The bytes must be
// unsigned, or one above 0x7F would give a negative index into hex.
std::string escapePath(const std::string& bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

int writeInfo(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    // write may take only part of the text, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

HRESULT moveToTrash(std::u16string_view path, TrashedEntry* trashed) {
    std::string given = detail::native(path);
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    std::string name = detail::nameOf(given);
    if (name.empty() || name == "." || name == ".." || name == "/") return E_INVALIDARG;
    std::string parent = absoluteParent(given);
    if (parent.empty()) return errorAt(errno, given);
    std::string full = parent == "/" ? "/" + name : parent + "/" + name;

    struct statx st{};
    if (int err = detail::statPath(full, false, st)) return errorAt(err, full);
    std::uint64_t dev = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;

    std::string trash, recordedPath;
    std::string home = localAppDataFolder();
    std::uint64_t homeDev = 0;
    // Compared because a rename cannot cross file systems. The folder may not exist yet, so its
    // nearest ancestor stands in for it.
    if (!home.empty() && deviceOfNearest(home + "/Trash", homeDev) && homeDev == dev) {
        trash = home + "/Trash";
        if (int err = createFolderTree(trash, 0700)) return errorAt(err, trash);
        recordedPath = full;
    } else {
        // For /mnt/usb/a/b on a mount at /mnt/usb, with user id 1000 and no usable .Trash there,
        // the trash is /mnt/usb/.Trash-1000 and the recorded path is a/b.
        std::string top = topDirOf(parent, dev);
        std::string uid = std::to_string(::getuid());
        std::string admin = (top == "/" ? "" : top) + "/.Trash";
        struct statx at{};
        // The shared folder counts only if it is a real folder with the sticky bit, which keeps
        // users from removing each other's entries.
        bool adminUsable = detail::statPath(admin, false, at) == 0 && S_ISDIR(at.stx_mode) && (at.stx_mode & S_ISVTX);
        trash = adminUsable ? admin + "/" + uid : (top == "/" ? "" : top) + "/.Trash-" + uid;
        if (int err = ensurePrivateFolder(trash)) return errorAt(err, trash);
        // Entries in a top-folder trash are recorded relative to that folder.
        recordedPath = top == "/" ? full.substr(1) : full.substr(top.size() + 1);
    }
    std::string files = trash + "/files", info = trash + "/info";
    if (int err = ensurePrivateFolder(files)) return errorAt(err, files);
    if (int err = ensurePrivateFolder(info)) return errorAt(err, info);

    std::string content = "[Trash Info]\nPath=" + escapePath(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        // A second "a.txt" becomes "a.txt.2", the next "a.txt.3". The entry and its info file
        // share this name, which ties them together.
        std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        std::string infoPath = info + "/" + candidate + ".trashinfo";
        // O_EXCL claims the name: of two processes trashing the same name, one gets EEXIST here
        // and moves on to the next number.
        UniqueFd fd(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) continue;
            return errorAt(errno, infoPath);
        }
        int err = writeInfo(fd.get(), content);
        // Released first, so the descriptor is not closed again by its owner; an error that shows
        // only at close still counts as a failed write.
        if (err == 0 && ::close(fd.release()) != 0) err = errno;
        if (err) {
            ::unlink(infoPath.c_str());
            return errorAt(err, infoPath);
        }
        std::string filesPath = files + "/" + candidate;
        // Nothing is replaced. A name left in files without an info file gives EEXIST, and the
        // next number is tried after this info file is removed.
        err = detail::renameInto(full, filesPath, false);
        if (err == 0) {
            if (trashed) {
                trashed->trashFolder = fromUtf8(trash);
                trashed->filesPath = fromUtf8(filesPath);
                trashed->infoPath = fromUtf8(infoPath);
            }
            return S_OK;
        }
        ::unlink(infoPath.c_str());
        if (err != EEXIST) return errorAt(err, full);
    }
    return hresultFromWin32(win32::ERROR_FILE_EXISTS);
}

} // namespace platform::fs
