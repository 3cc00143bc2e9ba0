#include "platform/fs/StagedCopies.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/error/Win32Error.h"
#include "platform/fs/CopySteps.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Permissions.h"
#include "platform/fs/Rename.h"
#include "platform/fs/RootFolder.h"
#include "platform/handle/UniqueFd.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace platform::fs {

StagedCopies::Stage* StagedCopies::stageOf(const RootFolder* root) {
    for (auto& stage : stages_)
        if (stage->root == root) return stage->folder.valid() ? stage.get() : nullptr;
    auto stage = std::make_unique<Stage>();
    stage->root = root;
    // A root where no folder can be made (read-only, full) keeps the copies of one file each.
    stage->folder.create(root->fd());
    stages_.push_back(std::move(stage));
    return stages_.back()->folder.valid() ? stages_.back().get() : nullptr;
}

void StagedCopies::addAll(std::vector<Job> jobs, const std::atomic<std::int32_t>* cancel, unsigned threads) {
    finish();
    auto batch = std::make_unique<Batch>();
    batch->jobs = std::move(jobs);
    batch->cancel = cancel;
    batch->threads = std::clamp(threads, 1u, StagingFolder::kLanes / 2);
    batch->lanes = (batches_++ % 2) * (StagingFolder::kLanes / 2);
    batch->items.reserve(batch->jobs.size());
    for (std::size_t j = 0; j < batch->jobs.size(); ++j) {
        const Job& job = batch->jobs[j];
        Slot slot;
        slot.job = j;
        slot.targetPath = job.targetRoot->pathOf(job.targetRel);
        if (copies_.count(slot.targetPath) != 0 || batch->index.count(slot.targetPath) != 0) continue;
        slot.copy.stage = stageOf(job.targetRoot);
        if (!slot.copy.stage) continue;
        batch->index.emplace(slot.targetPath, batch->items.size());
        batch->items.push_back(std::move(slot));
    }
    if (batch->items.empty()) return;
    try {
        batch->writer = std::thread(&StagedCopies::write, std::ref(*batch));
    } catch (const std::system_error&) {
        write(*batch);   // no thread to spare: written here
    }
    batch_ = std::move(batch);
}

void StagedCopies::writeSome(Batch& batch, unsigned lane) {
    // Slots are taken in order, so the first copies needed are written first.
    for (std::size_t i; (i = batch.next.fetch_add(1)) < batch.items.size();) {
        if (batch.stop.load() || (batch.cancel && batch.cancel->load() != 0)) return;
        Slot& slot = batch.items[i];
        const Job& job = batch.jobs[slot.job];
        if (job.fill) {
            UniqueFd out;
            if (slot.copy.stage->folder.createFile(lane, 0600, slot.copy.file, out) != 0) continue;
            if (!job.fill(out.get()) || out.close() != 0) {
                slot.copy.stage->folder.removeFile(slot.copy.file);
                slot.copy.file.clear();
                continue;
            }
            slot.copy.filled = true;
            slot.done = true;
            continue;
        }
        UniqueFd in;
        if (FAILED(openFile(*job.sourceRoot, job.sourceRel, true, false, OpenDisposition::OpenExisting, in))) continue;
        struct statx src{};
        if (detail::statFd(in.get(), src) != 0 || !S_ISREG(src.stx_mode)) continue;
        UniqueFd out;
        if (slot.copy.stage->folder.createFile(lane, 0600, slot.copy.file, out) != 0) continue;
        int readErr = 0;
        // One that changed while it was read is not staged: it is copied at its turn.
        if (detail::writeCopy(in.get(), src, readErr, out.get(), batch.cancel) != 0 || out.close() != 0) {
            slot.copy.stage->folder.removeFile(slot.copy.file);
            slot.copy.file.clear();
            continue;
        }
        detail::fillInfo(src, slot.copy.source);
        slot.done = true;
    }
}

void StagedCopies::write(Batch& batch) {
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(batch.threads, batch.items.size() / 8 + 1);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(&StagedCopies::writeSome, std::ref(batch), batch.lanes + static_cast<unsigned>(t));
        } catch (const std::system_error&) {
            break;   // fewer helpers: the rest is done here
        }
    }
    writeSome(batch, batch.lanes);
    for (std::thread& t : helpers) t.join();
    if (batch.stop.load()) return;
    // One flush per file system, through one of its staging folders.
    std::vector<std::pair<std::uint64_t, bool>> devices;   // device, flushed
    for (const Slot& slot : batch.items) {
        const Stage* stage = slot.copy.stage;
        bool seen = false;
        for (const auto& f : batch.flushed) seen = seen || f.first == stage;
        if (seen || !slot.done) continue;
        bool known = false, ok = false;
        for (const auto& d : devices)
            if (d.first == stage->folder.device()) known = true, ok = d.second;
        if (!known) {
            ok = ::syncfs(stage->folder.fd()) == 0;
            devices.emplace_back(stage->folder.device(), ok);
        }
        batch.flushed.emplace_back(stage, ok);
    }
}

void StagedCopies::finish() {
    if (!batch_) return;
    std::unique_ptr<Batch> batch = std::move(batch_);
    if (batch->writer.joinable()) batch->writer.join();
    // Read once for the batch's filled copies, not once for each.
    if (std::any_of(batch->jobs.begin(), batch->jobs.end(), [](const Job& job) { return job.fill != nullptr; }))
        umask_ = detail::currentUmask();
    for (Slot& slot : batch->items) {
        bool durable = false;
        for (const auto& f : batch->flushed)
            if (f.first == slot.copy.stage) durable = f.second;
        if (slot.done && durable) {
            slot.copy.durable = true;
            copies_.emplace(std::move(slot.targetPath), std::move(slot.copy));
        } else if (slot.done) {
            slot.copy.stage->folder.removeFile(slot.copy.file);
        }
    }
}

void StagedCopies::drop(Copy& copy) { copy.stage->folder.removeFile(copy.file); }

void StagedCopies::clear() {
    if (batch_) batch_->stop.store(true);
    finish();
    for (auto& entry : copies_) drop(entry.second);
    copies_.clear();
}

void StagedCopies::close() {
    clear();
    stages_.clear();
}

HRESULT StagedCopies::take(const RootFolder& targetRoot, std::u16string_view targetRel, const FileInfo& source,
                           const CopyOptions& options, const std::function<bool(const FileInfo* there)>& accept,
                           const FolderLike& like) {
    const std::u16string targetPath = targetRoot.pathOf(targetRel);
    if (batch_ && batch_->index.count(targetPath) != 0) finish();
    auto it = copies_.find(targetPath);
    if (it == copies_.end() || !it->second.durable) return S_FALSE;
    Copy copy = std::move(it->second);
    copies_.erase(it);
    const FileInfo& was = copy.source;
    if (!copy.filled &&
        (source.type != EntryType::File || source.device != was.device || source.inode != was.inode ||
         source.size != was.size || source.lastWriteTime != was.lastWriteTime || source.changeTime != was.changeTime)) {
        drop(copy);
        return S_FALSE;
    }
    // The target's folder, made as for any copy when it is not there (yet, or any more).
    UniqueFd folder;
    std::string name;
    HRESULT hr = targetRoot.openParent(targetRel, folder, name);
    if (hr == hresultFromWin32(win32::ERROR_PATH_NOT_FOUND) &&
        SUCCEEDED(hr = like ? createPath(targetRoot, path::parent(targetRel), like)
                            : createPathLikeParents(targetRoot, path::parent(targetRel))))
        hr = targetRoot.openParent(targetRel, folder, name);
    const int stageFd = copy.stage->folder.fd();
    // A filled copy is its owner's alone until now: it becomes as open as what it replaces, or
    // as its folder, just before it takes its name.
    const auto permit = [&](const FileInfo* there) {
        if (!copy.filled) return 0;
        UniqueFd staged(::openat(stageFd, copy.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!staged.valid()) return errno;
        const FileInfo like = there && options.replace && there->type == EntryType::File && !there->isLink
                                  ? *there
                                  : detail::likeFolderOf(folder.get(), false, umask_);
        return detail::applyPermissions(staged.get(), like.mode, like.group, false);
    };
    if (SUCCEEDED(hr) && copy.filled) {
        if (int err = permit(nullptr)) hr = hresultFromErrno(err);
    }
    // Where nothing stands, a rename that never replaces is the look itself. Anything else
    // (something there, another file system) takes the way below, which looks first.
    if (SUCCEEDED(hr) && accept(nullptr) && detail::renameAt(stageFd, copy.file, folder.get(), name, false) == 0) {
        if (options.chosen) *options.chosen = path::join(path::parent(targetPath), fromUtf8(name));
        return S_OK;
    }
    FileInfo there;
    bool present = false;
    if (SUCCEEDED(hr)) {
        present = detail::infoAt(folder.get(), name.c_str(), there) == 0;
        hr = accept(present ? &there : nullptr) ? S_OK : E_FAIL;
    }
    if (SUCCEEDED(hr) && present && copy.filled) {
        if (int err = permit(&there)) hr = hresultFromErrno(err);
    }
    if (FAILED(hr)) {
        drop(copy);
        return hr;
    }
    std::string staged = copy.file;
    const std::string first = name;
    int err = 0;
    // The rename refuses a folder or a read-only file in the target's place; where nothing
    // stood just now, there is nothing to look at again.
    hr = detail::placeCopy(
        [&](const std::string& n, bool replace) {
            int e = !present && n == first ? detail::renameAt(stageFd, staged, folder.get(), n, replace)
                                           : detail::commitAt(stageFd, staged, folder.get(), n, replace);
            if (e == 0) staged.clear();
            return e;
        },
        std::move(name), path::parent(targetPath), options, err);
    // A target folder on another file system than its root: copied the usual way.
    if (err == EXDEV) hr = S_FALSE;
    if (!staged.empty()) drop(copy);
    return hr;
}

} // namespace platform::fs
