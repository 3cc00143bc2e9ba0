/*
 * Carries out operations on single files through the platform::fs layer and reports each outcome
 * as a logged result code. Apart from cancelCopy, the operations run inside dorvik::guarded under
 * their own name. Many first check what kind of entry the path is, since folders are refused
 * there, and then hand the work to the layer. The one piece of state is the cancel flag: copy
 * clears it and lends its address to the layer, and cancelCopy sets it from another thread.
 */
#include "fileaccess/FileAccess.h"

#include "common/ResultCodes.h"
#include "common/records/SyncItem.h"
#include "fileaccess/Guard.h"
#include "fileaccess/ItemTime.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/KeepBothName.h"
#include "platform/fs/Trash.h"

namespace fs = platform::fs;

// The header spells this code out as a number. The assertion ties it to the one the copy layer
// uses, so callers can compare against kCopyCancelled.
static_assert(CFileAccess::kCopyCancelled == hresultFromWin32(fs::kErrorRequestAborted));
// getAttributes and setAttributes pass the bits through unconverted, so the two sets of constants
// must agree. A difference stops the build.
static_assert(fs::kAttrReadOnly == FILE_ATTRIBUTE_READONLY && fs::kAttrHidden == FILE_ATTRIBUTE_HIDDEN &&
              fs::kAttrSystem == FILE_ATTRIBUTE_SYSTEM && fs::kAttrDirectory == FILE_ATTRIBUTE_DIRECTORY &&
              fs::kAttrArchive == FILE_ATTRIBUTE_ARCHIVE && fs::kAttrNormal == FILE_ATTRIBUTE_NORMAL &&
              fs::kAttrDevice == FILE_ATTRIBUTE_DEVICE && fs::kAttrReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);

namespace {

// A missing path or a folder is E_FAIL; a path that cannot be looked at gives the system's code.
HRESULT checkFile(const char16_t* method, const std::u16string& path) {
    fs::FileInfo info;
    HRESULT hr = fs::getInfo(path, info);
    if (hr == E_FILE_NOT_FOUND || hr == E_PATH_NOT_FOUND || (SUCCEEDED(hr) && info.type == fs::EntryType::Folder))
        hr = E_FAIL;
    return LOG_IF_FAILED(method, hr);
}

// Besides equal text, this catches two spellings of one path and hard links, by device and inode
// together, as inode numbers are unique only within a device. A failed lookup counts as different,
// so a target that does not exist yet passes.
bool sameFile(const std::u16string& a, const std::u16string& b) {
    if (a == b) return true;
    fs::FileInfo x, y;
    return SUCCEEDED(fs::getInfo(a, x)) && SUCCEEDED(fs::getInfo(b, y)) && !x.dangling && !y.dangling &&
           x.device == y.device && x.inode == y.inode;
}

// kGenericAll stands for reading and writing both, just as 0xC0000000 sets the two single bits.
// The handle is written only on success, which is why create and open set it to -1 first.
HRESULT openWith(const char16_t* method, const std::u16string& path, std::uint32_t access,
                 fs::OpenDisposition disposition, int& handle) {
    bool all = (access & CFileAccess::kGenericAll) != 0;
    bool read = all || (access & CFileAccess::kGenericRead);
    bool write = all || (access & CFileAccess::kGenericWrite);
    fs::UniqueFd fd;
    RETURN_IF_FAILED(method, fs::openFile(path, read, write, disposition, fd));
    // release gives up ownership: from here the caller must close the descriptor.
    handle = fd.release();
    return S_OK;
}

using dorvik::TimeKind;

// The check comes first so that a folder gives E_FAIL instead of its own time.
HRESULT fileTime(const char16_t* method, const std::u16string& path, TimeKind kind, KVFILETIME& time) {
    if (HRESULT hr = checkFile(method, path); FAILED(hr)) return hr;
    return dorvik::readItemTime(method, path, kind, time);
}

} // namespace

CFileAccess::CFileAccess() : m_cancel(0) {}
CFileAccess::~CFileAccess() = default;
// std::atomic cannot be copied, so the copy operations are written by hand and carry over the
// flag's current value.
CFileAccess::CFileAccess(const CFileAccess& other) : m_cancel(other.m_cancel.load()) {}
CFileAccess& CFileAccess::operator=(const CFileAccess& other) {
    m_cancel.store(other.m_cancel.load());
    return *this;
}

// The unnamed third parameter is the share mode, which has no effect.
HRESULT CFileAccess::create(const std::u16string& path, std::uint32_t access, std::uint32_t, int& handle) {
    return dorvik::guarded(u" (CFileAccess::create)", [&]() -> HRESULT {
        handle = -1;
        // Folders are turned away before anything is removed.
        if (fs::isFolder(path)) return LOG_FAILED(u" (CFileAccess::create)", E_FAIL);
        // A read-only file stays, and the exclusive create below then reports it.
        if (fs::exists(path)) fs::removeFile(path);
        // CreateNew fails if a file is there, so one that appears after the removal is reported
        // and not overwritten.
        return openWith(u" (CFileAccess::create)", path, access, fs::OpenDisposition::CreateNew, handle);
    });
}

HRESULT CFileAccess::open(const std::u16string& path, std::uint32_t access, std::uint32_t, int& handle) {
    return dorvik::guarded(u" (CFileAccess::open)", [&]() -> HRESULT {
        handle = -1;
        // Because of this check a missing file gives E_FAIL here, not the system's not-found code.
        if (HRESULT hr = checkFile(u" (CFileAccess::open)", path); FAILED(hr)) return hr;
        return openWith(u" (CFileAccess::open)", path, access, fs::OpenDisposition::OpenExisting, handle);
    });
}

HRESULT CFileAccess::copy(const std::u16string& source, const std::u16string& target, int rename) {
    return dorvik::guarded(u" (CFileAccess::copy)", [&]() -> HRESULT {
        // Clears a cancel left from an earlier copy. Only a cancelCopy after this line counts, and
        // copies running at once on one object would share the flag, so give each its own object.
        m_cancel.store(0);
        if (!fs::exists(source)) {
            fs::FileInfo info;
            // Asks again to learn why the source is not usable. If this lookup succeeds all the
            // same, the not-found code is put in, so that a success code is never returned for a
            // copy that did not happen.
            HRESULT hr = fs::getInfo(source, info);
            if (SUCCEEDED(hr)) hr = hresultFromWin32(win32::ERROR_FILE_NOT_FOUND);
            return LOG_FAILED(u" (CFileAccess::copy)", hr);
        }
        // This applies with rename set too: copying "report.txt" onto itself gives E_FAIL, not
        // "report (2).txt".
        if (fs::isFolder(source) || fs::isFolder(target) || sameFile(source, target))
            return LOG_FAILED(u" (CFileAccess::copy)", E_FAIL);
        fs::CopyOptions opts = rename ? fs::keepBothOptions(target) : fs::CopyOptions{};
        // Set after the choice above, because either branch yields fresh options. The flag is a
        // member, so the pointer stays valid for the whole copy as long as the object lives.
        opts.cancel = &m_cancel;
        return LOG_IF_FAILED(u" (CFileAccess::copy)", fs::copyFile(source, target, opts));
    });
}

HRESULT CFileAccess::deleteFile(const std::u16string& path, int permanent) {
    return dorvik::guarded(u" (CFileAccess::deleteFile)", [&]() -> HRESULT {
        if (!fs::exists(path)) {
            fs::FileInfo info;
            // As in copy, the second lookup supplies the reason, and a success from it is turned
            // into the not-found code.
            HRESULT hr = fs::getInfo(path, info);
            if (SUCCEEDED(hr)) hr = hresultFromWin32(win32::ERROR_FILE_NOT_FOUND);
            return LOG_FAILED(u" (CFileAccess::deleteFile)", hr);
        }
        if (fs::isFolder(path)) return LOG_FAILED(u" (CFileAccess::deleteFile)", E_FAIL);
        HRESULT hr;
        if (!permanent) {
            hr = fs::moveToTrash(path);
            // Only the low 16 bits, the Win32 error number, are passed on: 0x80070005 becomes 5.
            if (FAILED(hr)) hr = fileShellOpFailed(static_cast<std::uint32_t>(hr) & 0xFFFFu);
        } else {
            // Deleting for good takes read-only files too; a link's own entry has no such bit.
            std::uint32_t attributes = 0;
            // The layer refuses to delete a read-only file, so the bit is cleared first. The
            // result of clearing it is not checked, as removeFile below reports whether the
            // deletion worked.
            if (SUCCEEDED(fs::getAttributes(path, attributes)) && !(attributes & fs::kAttrReparsePoint) &&
                (attributes & fs::kAttrReadOnly))
                fs::setAttributes(path, attributes & ~fs::kAttrReadOnly);
            hr = fs::removeFile(path);
        }
        return LOG_IF_FAILED(u" (CFileAccess::deleteFile)", hr);
    });
}

HRESULT CFileAccess::move(const std::u16string& source, const std::u16string& target) {
    return dorvik::guarded(u" (CFileAccess::move)", [&]() -> HRESULT {
        // A missing source gives E_FAIL here, where copy returns a more exact code. The two paths
        // are compared as text only, without the device and inode test of copy.
        if (!fs::exists(source) || fs::isFolder(source) || fs::isFolder(target) || source == target)
            return LOG_FAILED(u" (CFileAccess::move)", E_FAIL);
        return LOG_IF_FAILED(u" (CFileAccess::move)", fs::moveFile(source, target, true));
    });
}

HRESULT CFileAccess::isExist(const std::u16string& path, int& exists) {
    return dorvik::guarded(u" (CFileAccess::isExist)", [&]() -> HRESULT {
        // A folder is an error and leaves exists untouched, while a missing file is a success with
        // exists set to 0. Callers must therefore check the result before the value.
        if (fs::isFolder(path)) return LOG_FAILED(u" (CFileAccess::isExist)", E_FAIL);
        exists = fs::exists(path) ? 1 : 0;
        return S_OK;
    });
}

HRESULT CFileAccess::getAttributes(const std::u16string& path, std::uint32_t& attributes) {
    return dorvik::guarded(u" (CFileAccess::getAttributes)", [&]() -> HRESULT {
        if (HRESULT hr = checkFile(u" (CFileAccess::getAttributes)", path); FAILED(hr)) return hr;
        return LOG_IF_FAILED(u" (CFileAccess::getAttributes)", fs::getAttributes(path, attributes));
    });
}

HRESULT CFileAccess::setAttributes(const std::u16string& path, std::uint32_t attributes) {
    return dorvik::guarded(u" (CFileAccess::setAttributes)", [&]() -> HRESULT {
        // No check of the entry's kind comes first, unlike in getAttributes, so the layer alone
        // decides about folders and missing paths.
        return LOG_IF_FAILED(u" (CFileAccess::setAttributes)", fs::setAttributes(path, attributes));
    });
}

HRESULT CFileAccess::getSize(const std::u16string& path, std::uint64_t& size) {
    return dorvik::guarded(u" (CFileAccess::getSize)", [&]() -> HRESULT {
        if (HRESULT hr = checkFile(u" (CFileAccess::getSize)", path); FAILED(hr)) return hr;
        fs::FileInfo info;
        // checkFile keeps its lookup to itself, so the size needs a second one. A file that
        // vanishes between the two gives the system's code, not E_FAIL.
        RETURN_IF_FAILED(u" (CFileAccess::getSize)", fs::getInfo(path, info));
        size = info.size;
        return S_OK;
    });
}

// The three time getters differ only in the TimeKind they hand to fileTime, which checks the path
// and then reads the time.
HRESULT CFileAccess::getCreateTime(const std::u16string& path, KVFILETIME& time) {
    return dorvik::guarded(u" (CFileAccess::getCreateTime)",
                           [&] { return fileTime(u" (CFileAccess::getCreateTime)", path, TimeKind::Create, time); });
}

HRESULT CFileAccess::getLastAccessTime(const std::u16string& path, KVFILETIME& time) {
    return dorvik::guarded(u" (CFileAccess::getLastAccessTime)", [&] {
        return fileTime(u" (CFileAccess::getLastAccessTime)", path, TimeKind::Access, time);
    });
}

HRESULT CFileAccess::getLastWriteTime(const std::u16string& path, KVFILETIME& time) {
    return dorvik::guarded(u" (CFileAccess::getLastWriteTime)", [&] {
        return fileTime(u" (CFileAccess::getLastWriteTime)", path, TimeKind::Write, time);
    });
}

HRESULT CFileAccess::setLastWriteTime(const std::u16string& path, const KVFILETIME& time) {
    return dorvik::guarded(u" (CFileAccess::setLastWriteTime)", [&]() -> HRESULT {
        // Like setAttributes, this goes straight to the layer without checkFile.
        return LOG_IF_FAILED(u" (CFileAccess::setLastWriteTime)", fs::setLastWriteTime(path, time.ticks()));
    });
}

// Only raises the flag and returns at once, without waiting for the copy to stop. The outcome
// shows in the result of copy; with no copy running, the next one clears the flag again.
HRESULT CFileAccess::cancelCopy() {
    m_cancel.store(1);
    return S_OK;
}
