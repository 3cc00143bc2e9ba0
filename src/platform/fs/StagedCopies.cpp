#include "platform/fs/StagedCopies.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/CopySteps.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"
#include "platform/fs/RootFolder.h"
#include "platform/handle/UniqueFd.h"
#include "platform/path/Path.h"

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

void StagedCopies::addAll(const std::vector<Job>& jobs, const std::atomic<std::int32_t>* cancel, unsigned threads) {
    struct Slot {
        const Job* job = nullptr;
        std::u16string targetPath;
        Copy copy;
        bool done = false;
    };
    std::vector<Slot> slots;
    slots.reserve(jobs.size());
    for (const Job& job : jobs) {
        Slot slot;
        slot.job = &job;
        slot.targetPath = job.targetRoot->pathOf(job.targetRel);
        if (copies_.count(slot.targetPath) != 0) continue;
        slot.copy.stage = stageOf(job.targetRoot);
        if (!slot.copy.stage) continue;
        slots.push_back(std::move(slot));
    }

    // The copies themselves, by a few threads at once; each file is closed once written.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < slots.size();) {
            if (cancel && cancel->load() != 0) return;
            Slot& slot = slots[i];
            UniqueFd in;
            if (FAILED(openFile(*slot.job->sourceRoot, slot.job->sourceRel, true, false, OpenDisposition::OpenExisting,
                                in)))
                continue;
            struct statx src{};
            if (detail::statFd(in.get(), src) != 0 || !S_ISREG(src.stx_mode)) continue;
            UniqueFd out;
            if (slot.copy.stage->folder.createFile(0600, slot.copy.file, out) != 0) continue;
            int readErr = 0;
            if (detail::writeCopy(in.get(), src, readErr, out.get(), cancel) != 0 || out.close() != 0) {
                slot.copy.stage->folder.removeFile(slot.copy.file);
                continue;
            }
            detail::fillInfo(src, slot.copy.source);
            slot.done = true;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(threads, slots.size() / 8 + 1);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // fewer helpers: the rest is done here
        }
    }
    work();
    for (std::thread& t : helpers) t.join();

    for (Slot& slot : slots) {
        if (!slot.done) continue;
        bytes_ += slot.copy.source.size;
        copies_.emplace(std::move(slot.targetPath), std::move(slot.copy));
    }
}

void StagedCopies::makeDurable() {
    // One flush per file system, through one of its staging folders.
    std::vector<std::pair<std::uint64_t, bool>> devices;   // device, flushed
    std::vector<std::pair<const Stage*, bool>> flushed;    // stage, flushed
    for (auto& stage : stages_) {
        if (!stage->folder.valid()) continue;
        bool known = false, ok = false;
        for (const auto& d : devices)
            if (d.first == stage->folder.device()) known = true, ok = d.second;
        if (!known) {
            ok = ::syncfs(stage->folder.fd()) == 0;
            devices.emplace_back(stage->folder.device(), ok);
        }
        flushed.emplace_back(stage.get(), ok);
    }
    for (auto it = copies_.begin(); it != copies_.end();) {
        Copy& copy = it->second;
        if (!copy.durable)
            for (const auto& f : flushed)
                if (f.first == copy.stage) copy.durable = f.second;
        if (copy.durable) {
            ++it;
        } else {
            drop(copy);
            it = copies_.erase(it);
        }
    }
}

void StagedCopies::drop(Copy& copy) {
    copy.stage->folder.removeFile(copy.file);
    bytes_ -= copy.source.size;
}

void StagedCopies::clear() {
    for (auto& entry : copies_) drop(entry.second);
    copies_.clear();
    bytes_ = 0;
}

void StagedCopies::close() {
    clear();
    stages_.clear();
}

HRESULT StagedCopies::take(const RootFolder& targetRoot, std::u16string_view targetRel, const FileInfo& source,
                           const CopyOptions& options) {
    const std::u16string targetPath = targetRoot.pathOf(targetRel);
    auto it = copies_.find(targetPath);
    if (it == copies_.end() || !it->second.durable) return S_FALSE;
    Copy copy = std::move(it->second);
    copies_.erase(it);
    const FileInfo& was = copy.source;
    UniqueFd folder;
    std::string name;
    if (source.type != EntryType::File || source.device != was.device || source.inode != was.inode ||
        source.size != was.size || source.lastWriteTime != was.lastWriteTime ||
        FAILED(targetRoot.openParent(targetRel, folder, name))) {
        drop(copy);
        return S_FALSE;
    }
    const int stageFd = copy.stage->folder.fd();
    std::string staged = copy.file;
    int err = 0;
    // The rename refuses a folder or a read-only file in the target's place.
    HRESULT hr = detail::placeCopy(
        [&](const std::string& n, bool replace) {
            int e = detail::commitAt(stageFd, staged, folder.get(), n, replace);
            if (e == 0) staged.clear();
            return e;
        },
        std::move(name), path::parent(targetPath), options, err);
    // A target folder on another file system than its root: copied the usual way.
    if (err == EXDEV) hr = S_FALSE;
    if (!staged.empty()) drop(copy);
    else bytes_ -= copy.source.size;
    return hr;
}

} // namespace platform::fs
