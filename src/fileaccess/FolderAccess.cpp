/*
 * Carries out folder operations and reports each outcome as a result code. Most methods run their
 * body through `dorvik::guarded`, so an exception becomes a logged code, and the path work is left
 * to the `platform::fs` calls. Listings go through `dorvik::listTree`, which appends heap records
 * that the caller hands back to `destoryList` or `releaseItem`. The cancel flag is the state
 * shared between threads: `cancelEnum` sets it while a listing reads it, and it stays set until
 * `resetCancel`. Copy, move and the tree delete share one source check and one translation of
 * failures.
 */
#include "fileaccess/FolderAccess.h"

#include <new>
#include <utility>
#include <vector>

#include "common/ResultCodes.h"
#include "fileaccess/Guard.h"
#include "fileaccess/ItemTime.h"
#include "fileaccess/TreeListing.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Trash.h"
#include "platform/fs/Tree.h"
#include "platform/path/Path.h"

namespace fs = platform::fs;
namespace path = platform::path;

namespace {

// Frees a record and everything below it, without recursion (trees may be thousands deep).
void freeItem(_DUVA_FILE_ITEM* item) {
    if (item->children.empty()) {   // a file: no list to keep
        delete item;
        return;
    }
    std::vector<_DUVA_FILE_ITEM*> pending{item};
    while (!pending.empty()) {
        _DUVA_FILE_ITEM* next = pending.back();
        pending.pop_back();
        // Children go onto the stack before their parent is deleted, because deleting the parent
        // destroys the list that holds their pointers. Null entries are skipped.
        for (auto& child : next->children) {
            if (child) pending.push_back(std::exchange(child, nullptr));
        }
        delete next;
    }
}

} // namespace

CFolderAccess::CFolderAccess() : m_cancel(0), m_threads(dorvik::listingThreads()) {}
CFolderAccess::~CFolderAccess() = default;
// An atomic cannot be copied, so its value is loaded. A copy taken after a cancel therefore starts
// out cancelled too, until its own `resetCancel`.
CFolderAccess::CFolderAccess(const CFolderAccess& other)
    : m_cancel(other.m_cancel.load()), m_threads(other.m_threads), m_fileStoredBits(other.m_fileStoredBits),
      m_removeLeftovers(other.m_removeLeftovers) {}
CFolderAccess& CFolderAccess::operator=(const CFolderAccess& other) {
    m_cancel.store(other.m_cancel.load());
    m_threads = other.m_threads;
    m_fileStoredBits = other.m_fileStoredBits;
    m_removeLeftovers = other.m_removeLeftovers;
    return *this;
}

// Zero is raised to 1, since the calling thread takes part in the listing itself.
void CFolderAccess::setListingThreads(std::size_t threads) { m_threads = threads < 1 ? 1 : threads; }

HRESULT CFolderAccess::create(const std::u16string& path) {
    return dorvik::guarded(u" (CFolderAccess::create)", [&]() -> HRESULT {
        if (fs::exists(path)) {
            // An existing folder is what was asked for; the line with code 0 still tells of it.
            if (fs::isFolder(path)) return LOG_FAILED(u" (CFolderAccess::create)", S_OK);
            return LOG_FAILED(u" (CFolderAccess::create)", E_ALREADY_EXISTS);
        }
        return LOG_IF_FAILED(u" (CFolderAccess::create)", fs::createFolder(path));
    });
}

HRESULT CFolderAccess::createPath(const std::u16string& path) {
    return dorvik::guarded(u" (CFolderAccess::createPath)", [&]() -> HRESULT {
        if (path.empty()) return LOG_FAILED(u" (CFolderAccess::createPath)", E_FAIL);
        std::u16string p = path;
        // One trailing separator is dropped, so "/a/b/" is handled as "/a/b". The size test keeps
        // a lone "/" from becoming empty.
        if (p.size() > 1 && p.back() == path::kSep) p.pop_back();
        // Ends the recursion at the nearest folder that already exists.
        if (fs::isFolder(p)) return S_OK;
        std::u16string parent = path::parent(p);
        if (parent.empty()) return LOG_FAILED(u" (CFolderAccess::createPath)", E_FAIL);
        // Parents are made first. With only "/a" present, "/a/b/c" recurses to "/a/b" and then
        // "/a", which returns at once; "/a/b" and "/a/b/c" are created as the calls unwind. A
        // failure further up was logged by the inner call, so it is passed on without another
        // line.
        HRESULT hr = createPath(parent);
        if (FAILED(hr)) return hr;
        hr = fs::createFolder(p);
        // Someone else may have made it meanwhile; a folder is what was asked for.
        if (FAILED(hr) && !fs::isFolder(p)) {
            // The precise code goes to the log alone; the caller gets the general E_FAIL.
            LOG_FAILED(u" (CFolderAccess::createPath)", hr);
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT CFolderAccess::isFolderExist(const std::u16string& path, int& exists) {
    return dorvik::guarded(u" (CFolderAccess::isFolderExist)", [&]() -> HRESULT {
        // A file and a missing path both give 0, so 0 does not mean that the name is free.
        exists = fs::isFolder(path) ? 1 : 0;
        return S_OK;
    });
}

HRESULT CFolderAccess::isExist(const std::u16string& path, int& exists) { return isFolderExist(path, exists); }

HRESULT CFolderAccess::enumFolder(const std::u16string& root, const std::u16string& base, FileItemList& items) {
    return dorvik::guarded(u" (CFolderAccess::enumFolder)", [&]() -> HRESULT {
        // `m_cancel` goes in by reference, so a `cancelEnum` from another thread reaches the
        // running walk. Nothing here clears the flag: after a cancel, the next listing also stops
        // at its first entry unless `resetCancel` was called.
        return dorvik::listTree(u" (CFolderAccess::enumFolder)", dorvik::ListingKind::Plain, root, base, items, m_cancel,
                                m_threads);
    });
}

HRESULT CFolderAccess::enumFolderWithInfo(const std::u16string& root, const std::u16string& base, FileItemList& items) {
    return dorvik::guarded(u" (CFolderAccess::enumFolderWithInfo)", [&]() -> HRESULT {
        // The two settings are turned into the listing's own options here, on each call, so a
        // change made by a setter applies from the next listing on.
        return dorvik::listTree(u" (CFolderAccess::enumFolderWithInfo)", dorvik::ListingKind::ForARun, root, base, items,
                                m_cancel, m_threads,
                                m_fileStoredBits ? fs::FileStoredBits::Read : fs::FileStoredBits::Skip,
                                m_removeLeftovers ? dorvik::Leftovers::Remove : dorvik::Leftovers::Keep);
    });
}

HRESULT CFolderAccess::destoryList(FileItemList& items) {
    for (auto& item : items) {
        if (item) {
            freeItem(item);
            item = nullptr;
        }
    }
    items.clear();
    return S_OK;
}

// Takes the pointer by reference to null it, which makes a second call with the same variable
// harmless. A record still held in a list must not be freed this way, or the list keeps a dangling
// pointer.
HRESULT CFolderAccess::releaseItem(_DUVA_FILE_ITEM*& item) {
    if (item) {
        freeItem(item);
        item = nullptr;
    }
    return S_OK;
}

HRESULT CFolderAccess::cancelEnum() {
    m_cancel.store(1);
    return S_OK;
}

HRESULT CFolderAccess::resetCancel() {
    m_cancel.store(0);
    return S_OK;
}

namespace {

// The checks a shell operation on a folder makes first.
HRESULT checkShellSource(const char16_t* method, const std::u16string& source, const std::u16string* target) {
    // A null `target` means the operation has none, as for a delete; an empty one is refused
    // before anything is created.
    if (!fs::exists(source) || !fs::isFolder(source) || (target && target->empty()))
        return LOG_FAILED(method, E_FAIL);
    return S_OK;
}

// A shell operation's failure comes in its own code family, logged for the calling operation.
HRESULT shellResult(const char16_t* method, HRESULT hr) {
    if (SUCCEEDED(hr)) return hr;
    // Only the low 16 bits go into the new code: 0x80070005 passes on 5.
    return LOG_FAILED(method, folderShellOpFailed(static_cast<std::uint32_t>(hr) & 0xFFFFu));
}

// Copy and move: the source checked, the target folder made, then the tree put below it.
HRESULT treeIntoFolder(CFolderAccess& access, const char16_t* method, const std::u16string& source,
                       const std::u16string& target, HRESULT (*tree)(std::u16string_view, std::u16string_view)) {
    HRESULT hr = checkShellSource(method, source, &target);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = access.createPath(target))) return LOG_FAILED(method, hr);
    // The source keeps its own name below the target: "/a/src" put into "/b" becomes "/b/src".
    return shellResult(method, tree(source, path::join(target, path::name(source))));
}

} // namespace

HRESULT CFolderAccess::copy(const std::u16string& source, const std::u16string& target) {
    return dorvik::guarded(u" (CFolderAccess::copy)", [&] {
        return treeIntoFolder(*this, u" (CFolderAccess::copy)", source, target, fs::copyTree);
    });
}

HRESULT CFolderAccess::move(const std::u16string& source, const std::u16string& target) {
    return dorvik::guarded(u" (CFolderAccess::move)", [&] {
        return treeIntoFolder(*this, u" (CFolderAccess::move)", source, target, fs::moveTree);
    });
}

HRESULT CFolderAccess::deleteFolder(const std::u16string& path, int permanent) {
    return dorvik::guarded(u" (CFolderAccess::deleteFolder)", [&]() -> HRESULT {
        HRESULT hr = checkShellSource(u" (CFolderAccess::deleteFolder)", path, nullptr);
        if (FAILED(hr)) return hr;
        return shellResult(u" (CFolderAccess::deleteFolder)", permanent ? fs::deleteTree(path) : fs::moveToTrash(path));
    });
}

HRESULT CFolderAccess::deleteFolder(const std::u16string& path) {
    return dorvik::guarded(u" (CFolderAccess::deleteFolder)", [&]() -> HRESULT {
        // Unlike the overload with `permanent`, this one returns the file system's code unchanged
        // instead of the shell family's.
        return LOG_IF_FAILED(u" (CFolderAccess::deleteFolder)", fs::removeFolder(path));
    });
}

HRESULT CFolderAccess::getSize(const std::u16string& folder, std::uint64_t& size) {
    return dorvik::guarded(u" (CFolderAccess::getSize)", [&]() -> HRESULT {
        if (!fs::isFolder(folder)) return LOG_FAILED(u" (CFolderAccess::getSize)", E_FAIL);
        // Summed into a local, so a failure part way leaves the caller's `size` untouched.
        std::uint64_t total = 0;
        RETURN_IF_FAILED(u" (CFolderAccess::getSize)", fs::folderSize(folder, total));
        size = total;
        return S_OK;
    });
}

HRESULT CFolderAccess::getAttributes(const std::u16string& path, std::uint32_t& attributes) {
    return dorvik::guarded(u" (CFolderAccess::getAttributes)", [&]() -> HRESULT {
        HRESULT hr = fs::getAttributes(path, attributes);
        if (FAILED(hr)) {
            // Overwrites whatever the output held, so a stale value cannot pass for real
            // attributes; the original code is still returned.
            attributes = 0xFFFFFFFFu;
            LOG_FAILED(u" (CFolderAccess::getAttributes)", hr);
        }
        return hr;
    });
}

HRESULT CFolderAccess::setAttributes(const std::u16string& path, std::uint32_t attributes) {
    return dorvik::guarded(u" (CFolderAccess::setAttributes)", [&]() -> HRESULT {
        return LOG_IF_FAILED(u" (CFolderAccess::setAttributes)", fs::setAttributes(path, attributes));
    });
}

namespace {

using dorvik::TimeKind;

// With `mustBeFolder` false the folder check is skipped, which lets `getLastWriteTime` serve files
// as well; the other two times are refused for anything but a folder.
HRESULT folderTime(const char16_t* method, const std::u16string& path, TimeKind kind, bool mustBeFolder,
                   KVFILETIME& time) {
    if (mustBeFolder && !fs::isFolder(path)) return LOG_FAILED(method, E_FAIL);
    return dorvik::readItemTime(method, path, kind, time);
}

} // namespace

HRESULT CFolderAccess::getCreateTime(const std::u16string& folder, KVFILETIME& time) {
    return dorvik::guarded(u" (CFolderAccess::getCreateTime)", [&] {
        return folderTime(u" (CFolderAccess::getCreateTime)", folder, TimeKind::Create, true, time);
    });
}

HRESULT CFolderAccess::getLastAccessTime(const std::u16string& folder, KVFILETIME& time) {
    return dorvik::guarded(u" (CFolderAccess::getLastAccessTime)", [&] {
        return folderTime(u" (CFolderAccess::getLastAccessTime)", folder, TimeKind::Access, true, time);
    });
}

HRESULT CFolderAccess::getLastWriteTime(const std::u16string& path, KVFILETIME& time) {
    return dorvik::guarded(u" (CFolderAccess::getLastWriteTime)", [&] {
        return folderTime(u" (CFolderAccess::getLastWriteTime)", path, TimeKind::Write, false, time);
    });
}
