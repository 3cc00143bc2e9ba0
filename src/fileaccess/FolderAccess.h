#pragma once
// Folders: create, list recursively into records, copy, move and delete whole trees (to the
// trash or for good), sizes, attributes and times. Every operation takes full paths and
// returns a result code; nothing is thrown out of the library.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Export.h"
#include "common/records/KvFileTime.h"
#include "fileaccess/FileItem.h"
#include "platform/error/HResult.h"

class DUVA_EXPORT CFolderAccess {
public:
    CFolderAccess();
    ~CFolderAccess();
    CFolderAccess(const CFolderAccess& other);
    CFolderAccess& operator=(const CFolderAccess& other);   // copies the cancel flag

    // One folder (no parents). 0 when a folder is already there, 0x800700B7 when a file is.
    HRESULT create(const std::u16string& path);
    // Every missing folder of the path, the outermost first.
    HRESULT createPath(const std::u16string& path);
    // exists = 1 for a folder (or a link to one), else 0; always returns 0.
    HRESULT isFolderExist(const std::u16string& path, int& exists);
    HRESULT isExist(const std::u16string& path, int& exists);

    // Appends the entries below `root` as records, folders with their children, in the order
    // the file system gives them. Relative paths are taken below `base` (the root itself or a
    // folder holding it). Links to folders are left out; links to files are files; our own
    // temp files are not listed. Each folder is entered through its parent's descriptor,
    // never through a link; folders nest at most 4096 levels below the root (deeper:
    // 0x800700CE). Anything that cannot be listed fails the whole listing; a cancel gives
    // 1223 with the records so far left in `items` for `destoryList`. A few threads list
    // folders side by side (setListingThreads); the records come out as one thread makes them.
    HRESULT enumFolder(const std::u16string& root, const std::u16string& base, FileItemList& items);
    // The listing of a run: the same walk with each record's attributes filled, and a file's
    // last-write time and size, from one look at each entry: the values and failures that
    // getAttributes (a folder) or CFileAccess::getAttributes, getLastWriteTime and getSize (a
    // file) give. A link to a folder is kept as a record of kind 1 with the reparse-point
    // bit and no children, so that the engine leaves its name alone on both sides. With
    // setRemoveLeftovers, our temp files whose writer is gone are removed (each logged); a
    // user's file of a temp name is an item like any other. A record whose details cannot be
    // read fails the call once the rest of the tree is listed, with the first such record's
    // code; a listing failure or a cancel comes first.
    HRESULT enumFolderWithInfo(const std::u16string& root, const std::u16string& base, FileItemList& items);
    // Frees every record of the list with its subtree and empties the list; returns 0.
    HRESULT destoryList(FileItemList& items);
    // Frees one record with its subtree and sets the pointer to null; returns 0.
    HRESULT releaseItem(_DUVA_FILE_ITEM*& item);
    // May be called from another thread while enumFolder runs.
    HRESULT cancelEnum();
    HRESULT resetCancel();
    // How many threads one listing may use, the calling one included (at least 1; by default
    // half the processors, at most 4).
    void setListingThreads(std::size_t threads);
    std::size_t listingThreads() const { return m_threads; }
    // Whether enumFolderWithInfo reads the attribute bits files keep stored (system, archive;
    // by default it does). Without them a file's record holds the bits its look and name give
    // (read-only, hidden, link) and costs one look-up less; folders keep all their bits.
    void setFileStoredBits(bool read) { m_fileStoredBits = read; }
    // Whether enumFolderWithInfo removes the temp files and staging folders of ours whose
    // writer is gone (by default it leaves them, hidden): never for a folder a run only reads.
    void setRemoveLeftovers(bool remove) { m_removeLeftovers = remove; }

    // The source folder is copied or moved into the target folder (created when missing),
    // as a shell does; failures come as 0x8730xxxx.
    HRESULT copy(const std::u16string& source, const std::u16string& target);
    HRESULT move(const std::u16string& source, const std::u16string& target);
    // A folder tree: permanent 0 sends it to the trash, other values delete it for good.
    HRESULT deleteFolder(const std::u16string& path, int permanent);
    // One empty folder.
    HRESULT deleteFolder(const std::u16string& path);
    // Total size of all files below the folder.
    HRESULT getSize(const std::u16string& folder, std::uint64_t& size);
    // On failure the attributes read 0xFFFFFFFF.
    HRESULT getAttributes(const std::u16string& path, std::uint32_t& attributes);
    HRESULT setAttributes(const std::u16string& path, std::uint32_t attributes);
    HRESULT getCreateTime(const std::u16string& folder, KVFILETIME& time);
    HRESULT getLastAccessTime(const std::u16string& folder, KVFILETIME& time);
    HRESULT getLastWriteTime(const std::u16string& path, KVFILETIME& time);

private:
    std::atomic<std::int32_t> m_cancel;   // 0 go on, 1 cancel
    std::size_t m_threads;
    bool m_fileStoredBits = true;
    bool m_removeLeftovers = false;
};
