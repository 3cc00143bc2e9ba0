#pragma once
// Our own temp files: ".duva-tmp-" and twelve hex digits, made in the folder of the file they
// are to become, written, then renamed into place. Each is marked as ours when it is made (a
// user extended attribute that holds its own name; where the file system can, the file has no
// name until it is marked), so that a user's file that merely has such a name is told apart:
// it is listed, synced and never removed like any other. The writer holds an flock on the file
// from the moment it exists until it is renamed or removed, so a marked temp file that nobody
// holds belongs to a writer that is gone (killed, or its machine restarted). Listings never show
// our temp files, and removeStaleTemps takes away only such orphans.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs {

class RootFolder;

// True for a name of the temp pattern (a native name, no folder).
bool isTempName(std::string_view name);

// Whose the entry `name` of the folder is: Ours when it carries our mark (a temp file or a
// staging folder); NotOurs when it could carry one and does not (a user's file, folder or link
// of such a name); Unknown when that cannot be told: a file system without extended
// attributes, or an entry that went or cannot be opened. `opened`, when given, receives the
// entry opened for reading (not for NotOurs links and special files).
enum class TempOwner { Ours, NotOurs, Unknown };
TempOwner tempOwnerAt(int folderFd, const std::string& name, UniqueFd* opened = nullptr);

class TempFile {
public:
    TempFile() = default;
    // A temp file that was not committed is removed.
    ~TempFile();
    TempFile(TempFile&& other) noexcept = default;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // A new temp file in the folder `folderRel` below the root (resolved without links, see
    // RootFolder.h), open for writing, mode 0600, marked and locked.
    static HRESULT create(const RootFolder& root, std::u16string_view folderRel, TempFile& out);
    // The same in the folder of a descriptor this object keeps a copy of, with `mode` (less
    // the umask) in place of 0600. 0 or the errno.
    static int createIn(int folderFd, TempFile& out, unsigned mode = 0600);

    bool valid() const { return file_.valid(); }
    // Where to write. Closing it is up to the writer (closeData); the lock stays until the
    // file is renamed or removed.
    int fd() const { return file_.get(); }
    // Closes the descriptor written through and reports the close's own result (0 or errno).
    int closeData();
    // The temp name in its folder.
    const std::string& name() const { return name_; }
    int folderFd() const { return folder_.get(); }

    // Renames the file to `name` in the same folder. With `replace` what stands there is
    // replaced in one step (a link is replaced itself, never written through), unless it is a
    // folder, a read-only file or a FIFO, socket or device (0x80070005); without, a taken name
    // gives 0x80070050. The mark goes once the file is in place.
    HRESULT commit(std::u16string_view name, bool replace);
    // The errno form, for a native name.
    int commitNative(const std::string& name, bool replace);
    // Removes the temp file now.
    void discard();

private:
    UniqueFd folder_;
    UniqueFd file_;   // written through
    UniqueFd lock_;   // the same open file, holding the flock until the end
    std::string name_;
};

// Removes the temp files among `names` (entries of the folder `folderFd`) that are ours and
// whose writer is gone: nobody holds their lock (a writer that finds its new file taken by a
// cleaner makes another). A staging folder of ours (StagingFolder.h) whose writer is gone goes
// with the files it holds. Nothing else of a temp name is ever removed: not a user's file, not
// a link, nothing on a file system that cannot hold our mark. Returns how many went; their
// names go to `removed` when given.
std::size_t removeStaleTemps(int folderFd, const std::string* names, std::size_t count,
                             std::vector<std::string>* removed = nullptr);

} // namespace platform::fs
