#pragma once
// The walk behind CFolderAccess::enumFolder and enumFolderWithInfo: the whole tree below a
// root as records, folders with their children, listed by a few threads at once, folder by
// folder. Each folder's records are made by one thread, in the order the file system gives
// them, so the lists come out as one thread would make them. Each folder is entered through
// its parent's descriptor, never through a link, and never deeper than the file layer's bound.
//
// Anything that cannot be listed fails the whole listing and stops the others; a cancel (the
// flag is read before each entry) gives 1223 once every thread has stopped. What was made so
// far stays in `items` for destoryList. Of several failures the result is the one a walk in
// list order meets first: a folder that cannot be listed before a record whose details cannot
// be read. No thread outlives the call.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileaccess/FileItem.h"
#include "platform/error/HResult.h"
#include "platform/fs/Listing.h"

namespace dorvik {

// What one listing does besides listing.
enum class ListingKind {
    Plain,     // enumFolder: links to folders are left out
    ForARun,   // enumFolderWithInfo: details read; links to folders kept as records
};

// Whether a run's listing removes the temp files and staging folders of ours whose writer is
// gone (TempFile.h), each logged; never in a folder the run only reads.
enum class Leftovers { Keep, Remove };

// How many threads list one tree, the calling one included.
std::size_t listingThreads();

// Lists the tree below `root` into `items`, relative paths below `base`; `threads` (at least
// 1) bounds the threads used. `method` names the caller in the log. `fileBits` tells whether a
// run's listing reads the files' stored attribute bits (Listing.h).
HRESULT listTree(const char16_t* method, ListingKind kind, const std::u16string& root, const std::u16string& base,
                 FileItemList& items, const std::atomic<std::int32_t>& cancel, std::size_t threads,
                 platform::fs::FileStoredBits fileBits = platform::fs::FileStoredBits::Read,
                 Leftovers leftovers = Leftovers::Keep);

} // namespace dorvik
