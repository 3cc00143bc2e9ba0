#include "platform/fs/StagedCopies.h"

#include <algorithm>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/CopySteps.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Internal.h"
#include "platform/fs/RootFolder.h"
#include "platform/handle/UniqueFd.h"
#include "platform/path/Path.h"

namespace platform::fs {

void StagedCopies::addAll(const std::vector<Job>& jobs, const std::atomic<std::int32_t>* cancel, unsigned threads) {
    // First, on this thread, where each copy goes: the copies mostly share their folder, which
    // is opened once.
    struct Slot {
        const Job* job = nullptr;
        std::u16string targetPath;
        std::size_t folder = 0;   // index into folders
        Copy copy;
        bool done = false;
    };
    std::vector<UniqueFd> folders;
    std::vector<std::uint64_t> devices;
    std::vector<Slot> slots;
    slots.reserve(jobs.size());
    std::u16string lastFolder;
    for (const Job& job : jobs) {
        Slot slot;
        slot.job = &job;
        slot.targetPath = job.targetRoot->pathOf(job.targetRel);
        if (copies_.count(slot.targetPath) != 0) continue;
        std::u16string where = path::parent(slot.targetPath);
        if (folders.empty() || where != lastFolder) {
            UniqueFd folder;
            std::string name;
            struct statx there{};
            if (FAILED(job.targetRoot->openParent(job.targetRel, folder, name)) ||
                detail::statFd(folder.get(), there) != 0) {
                lastFolder.clear();
                continue;
            }
            folders.push_back(std::move(folder));
            devices.push_back((static_cast<std::uint64_t>(there.stx_dev_major) << 32) | there.stx_dev_minor);
            lastFolder = where;
        }
        slot.folder = folders.size() - 1;
        slot.copy.name = detail::native(path::name(slot.targetPath));
        slot.copy.where = std::move(where);
        slot.copy.device = devices[slot.folder];
        slots.push_back(std::move(slot));
    }

    // Then the copies themselves, by a few threads at once.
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
            if (TempFile::createIn(folders[slot.folder].get(), slot.copy.temp) != 0) continue;
            int readErr = 0;
            if (detail::writeCopy(in.get(), src, readErr, slot.copy.temp, cancel) != 0) {
                slot.copy.temp.discard();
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
    // One flush per file system, through one of its copies.
    std::vector<std::pair<std::uint64_t, bool>> devices;   // target device, flushed
    for (auto& entry : copies_) {
        Copy& copy = entry.second;
        if (copy.durable) continue;
        bool known = false;
        for (const auto& d : devices) known = known || d.first == copy.device;
        if (!known) devices.emplace_back(copy.device, ::syncfs(copy.temp.fd()) == 0);
    }
    for (auto it = copies_.begin(); it != copies_.end();) {
        Copy& copy = it->second;
        bool ok = true;
        if (!copy.durable) {
            for (const auto& d : devices)
                if (d.first == copy.device) ok = d.second;
            ok = ok && copy.temp.closeData() == 0;
            copy.durable = ok;
        }
        if (ok) {
            ++it;
        } else {
            bytes_ -= copy.source.size;
            it = copies_.erase(it);
        }
    }
}

void StagedCopies::clear() {
    copies_.clear();
    bytes_ = 0;
}

HRESULT StagedCopies::take(const std::u16string& targetPath, const FileInfo& source, const CopyOptions& options) {
    auto it = copies_.find(targetPath);
    if (it == copies_.end() || !it->second.durable) return S_FALSE;
    Copy copy = std::move(it->second);
    copies_.erase(it);
    bytes_ -= copy.source.size;
    const FileInfo& was = copy.source;
    if (source.type != EntryType::File || source.device != was.device || source.inode != was.inode ||
        source.size != was.size || source.lastWriteTime != was.lastWriteTime)
        return S_FALSE;
    // The rename refuses a folder or a read-only file in the target's place.
    return detail::placeCopy(copy.temp, std::move(copy.name), copy.where, options);
}

} // namespace platform::fs
