#pragma once
// A new file written under a temp name beside its target and renamed into place only once it
// is complete. Dropped before commit, the temp file is removed and whatever stood at the target
// stays as it was. The one place where received files are made, so that a failed transfer
// never destroys the old file.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"
#include "platform/fs/TempFile.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs {

struct CommitOptions {
    // true: an existing target is replaced. false: the file only takes a free name; a taken
    // one gives 0x80070050 unless `nextName` offers another (as CopyOptions does).
    bool replace = true;
    std::function<std::u16string(unsigned attempt)> nextName;
    // false: the caller has made the data durable already (one flush for many files), so the
    // commit does not flush it again.
    bool flush = true;
    // The umask a new file's permissions are cut by (made by createInheritingAt), where the
    // caller read it once for many commits (processUmask); else it is read for this one.
    std::optional<std::uint32_t> umask;
    // Where set, the file takes this last-write time (100-ns ticks since 1601), and these
    // attribute bits where given, before it takes its name: nobody ever finds it there without
    // them. A time that cannot be given fails the commit (the file stays a temp file); bits that
    // cannot are left as they were. The read-only bit comes last, just after the rename (the
    // mark of a temp file goes at the rename, which a read-only file would refuse to its owner).
    std::optional<std::uint64_t> lastWriteTime;
    std::optional<std::uint32_t> attributes;
};

// The process's umask, read without changing it (077 where it cannot be read).
std::uint32_t processUmask();

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    PendingFile(PendingFile&&) noexcept = default;
    PendingFile& operator=(PendingFile&&) noexcept = default;

    // Creates the temp file (with `mode` less the umask) in the target's folder. With
    // `replace`, a target that is a folder or a read-only file is refused (0x80070005) before
    // anything is written.
    HRESULT create(std::u16string_view target, bool replace = true, unsigned mode = 0666);
    // The same for the entry `name` (a plain name) of an open folder: the temp file, the check
    // of the target and the rename all act on that folder's descriptor, so a folder on the way
    // that is swapped for a link meanwhile never takes the file elsewhere. A target that is a
    // link is replaced as the link itself. committedPath() is then the name.
    HRESULT createAt(int folderFd, std::u16string_view name, bool replace = true, unsigned mode = 0666);
    // The same for a file whose source's permissions are not known (it came over the wire,
    // which carries none): written owner-only, and at commit given those of the file it
    // replaces (its mode, but set-id bits, and its group), or where it replaces none, no more
    // than the folder gives (Permissions.h: likeFolderOf).
    HRESULT createInheritingAt(int folderFd, std::u16string_view name, bool replace = true);
    bool isOpen() const { return temp_.valid(); }
    int fd() const { return temp_.fd(); }
    // Writes all the bytes.
    HRESULT write(const void* data, std::size_t size);
    // Flushes and closes the temp file and renames it into place. The path it took is in
    // `committedPath` afterwards.
    HRESULT commit(const CommitOptions& options = {});
    // Removes the temp file now.
    void abandon();
    const std::u16string& committedPath() const { return committed_; }

private:
    HRESULT createTemp(int folderFd, const std::string& name, std::u16string_view target, bool replace,
                       unsigned mode);

    // Gives the temp file the permissions createInheritingAt promises. 0 or the errno.
    int inheritPermissions(const CommitOptions& options);

    TempFile temp_;           // locked while written, so a cleaner never takes it for a leftover
    bool inherit_ = false;    // made by createInheritingAt
    std::string name_;        // the target's name in its folder, native
    std::u16string target_;   // as given to create / createAt
    std::u16string committed_;
};

} // namespace platform::fs
