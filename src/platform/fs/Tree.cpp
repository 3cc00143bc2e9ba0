#include "platform/fs/Tree.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Listing.h"
#include "platform/fs/Rename.h"
#include "platform/path/Path.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

namespace {

HRESULT copyLink(const std::string& source, const std::string& target) {
    std::vector<char> buf(4096);
    ssize_t n;
    while ((n = ::readlink(source.c_str(), buf.data(), buf.size())) >= static_cast<ssize_t>(buf.size()))
        buf.resize(buf.size() * 2);
    if (n < 0) return errorAt(errno, source);
    std::string text(buf.data(), static_cast<std::size_t>(n));
    struct statx st{};
    if (detail::statPath(target, false, st) == 0) {
        if (S_ISDIR(st.stx_mode)) return E_ACCESSDENIED;
        if (!S_ISLNK(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    }
    std::string temp;
    for (int attempt = 0;; ++attempt) {
        temp = detail::tempNameBeside(target);
        if (::symlink(text.c_str(), temp.c_str()) == 0) break;
        if (errno != EEXIST || attempt > 100) return errorAt(errno, temp);
    }
    if (int err = detail::renameInto(temp, target, true)) {
        ::unlink(temp.c_str());
        return errorAt(err, target);
    }
    return S_OK;
}

HRESULT copyFolder(const std::u16string& source, const std::u16string& target) {
    std::string s = native(source), t = native(target);
    struct statx st{};
    if (int err = detail::statPath(s, false, st)) return errorAt(err, s);
    if (!S_ISDIR(st.stx_mode)) return hresultFromWin32(win32::ERROR_DIRECTORY);
    if (::mkdir(t.c_str(), 0777) != 0) {
        int err = errno;
        struct statx existing{};
        if (err != EEXIST || detail::statPath(t, false, existing) != 0 || !S_ISDIR(existing.stx_mode))
            return errorAt(err, t);
    }
    std::uint32_t stored = 0;
    if (int err = detail::readStoredBits(s, stored)) return errorAt(err, s);
    if (int err = detail::writeStoredBits(t, stored)) return errorAt(err, t);

    std::vector<DirEntry> entries;
    if (HRESULT hr = listFolder(source, entries); FAILED(hr)) return hr;
    for (const DirEntry& e : entries) {
        std::u16string from = path::join(source, e.name), to = path::join(target, e.name);
        HRESULT hr;
        if (e.isLink) hr = copyLink(native(from), native(to));
        else if (e.type == EntryType::Folder) hr = copyFolder(from, to);
        else hr = copyFile(from, to, CopyOptions{});
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT mergeFolder(const std::u16string& source, const std::u16string& target) {
    std::vector<DirEntry> entries;
    if (HRESULT hr = listFolder(source, entries); FAILED(hr)) return hr;
    for (const DirEntry& e : entries) {
        std::u16string from = path::join(source, e.name), to = path::join(target, e.name);
        HRESULT hr = (e.type == EntryType::Folder && !e.isLink) ? moveTree(from, to) : moveFile(from, to, true);
        if (FAILED(hr)) return hr;
    }
    std::string s = native(source);
    if (::rmdir(s.c_str()) != 0) return errorAt(errno, s);
    return S_OK;
}

bool targetInsideSource(std::u16string_view source, std::u16string_view target) {
    return path::isInside(path::trimTrailing(target), path::trimTrailing(source));
}

} // namespace

HRESULT copyTree(std::u16string_view source, std::u16string_view target) {
    if (targetInsideSource(source, target)) return E_INVALIDARG;
    return copyFolder(path::trimTrailing(source), path::trimTrailing(target));
}

HRESULT moveTree(std::u16string_view source, std::u16string_view target) {
    if (targetInsideSource(source, target)) return E_INVALIDARG;
    std::u16string src = path::trimTrailing(source), dst = path::trimTrailing(target);
    std::string s = native(src), t = native(dst);
    struct statx st{};
    if (int err = detail::statPath(s, false, st)) return errorAt(err, s);
    if (!S_ISDIR(st.stx_mode)) return hresultFromWin32(win32::ERROR_DIRECTORY);
    struct statx existing{};
    if (detail::statPath(t, false, existing) == 0) {
        if (!S_ISDIR(existing.stx_mode)) return hresultFromWin32(win32::ERROR_ALREADY_EXISTS);
        return mergeFolder(src, dst);
    }
    if (::rename(s.c_str(), t.c_str()) == 0) return S_OK;
    int err = errno;
    if (err != EXDEV) return errorAt(err, t);
    if (HRESULT hr = copyFolder(src, dst); FAILED(hr)) {
        deleteTree(dst);
        return hr;
    }
    return deleteTree(src);
}

HRESULT deleteTree(std::u16string_view path) {
    std::u16string p16 = path::trimTrailing(path);
    std::string p = native(p16);
    struct statx st{};
    if (int err = detail::statPath(p, false, st)) return errorAt(err, p);
    if (!S_ISDIR(st.stx_mode)) {
        if (::unlink(p.c_str()) != 0) return errorAt(errno, p);
        return S_OK;
    }
    std::vector<DirEntry> entries;
    if (HRESULT hr = listFolder(p16, entries); FAILED(hr)) return hr;
    for (const DirEntry& e : entries) {
        std::u16string child = path::join(p16, e.name);
        if (e.type == EntryType::Folder && !e.isLink) {
            if (HRESULT hr = deleteTree(child); FAILED(hr)) return hr;
        } else {
            std::string c = native(child);
            if (::unlink(c.c_str()) != 0) return errorAt(errno, c);
        }
    }
    if (::rmdir(p.c_str()) != 0) return errorAt(errno == EEXIST ? ENOTEMPTY : errno, p);
    return S_OK;
}

HRESULT folderSize(std::u16string_view folder, std::uint64_t& total) {
    std::vector<DirEntry> entries;
    if (HRESULT hr = listFolder(folder, entries); FAILED(hr)) return hr;
    for (const DirEntry& e : entries) {
        std::u16string child = path::join(folder, e.name);
        if (e.type == EntryType::Folder) {
            if (e.isLink) continue;
            if (HRESULT hr = folderSize(child, total); FAILED(hr)) return hr;
        } else {
            FileInfo info;
            if (HRESULT hr = getInfo(child, info); FAILED(hr)) return hr;
            total += info.size;
        }
    }
    return S_OK;
}

} // namespace platform::fs
