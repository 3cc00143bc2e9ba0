// The local ends of transfers that another layer moves (a remote task's downloads and
// uploads): reached below the run's work folders as every other operation of a run is.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/log/DebugLog.h"
#include "dataio/Dorvik.h"
#include "dataio/Refused.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/RootFolder.h"
#include "platform/error/Win32Error.h"
#include "platform/path/Path.h"

namespace fs = platform::fs;
namespace path = platform::path;
using dataio::refused;

HRESULT CDorvik::openToSend(const std::u16string& fullPath, platform::UniqueFd& file) {
    constexpr const char16_t* kMethod = u" (CDorvik::openToSend)";
    const fs::RootFolder* root = nullptr;
    std::u16string rel;
    RETURN_IF_FAILED(kMethod, _locate(kMethod, fullPath, root, rel));
    HRESULT hr = fs::openFile(*root, rel, true, false, fs::OpenDisposition::OpenExisting, file);
    if (FAILED(hr)) return refused(kMethod, hr, fullPath);
    return S_OK;
}

HRESULT CDorvik::openReceiving(const std::u16string& fullPath, platform::UniqueFd& folder, std::u16string& name) {
    constexpr const char16_t* kMethod = u" (CDorvik::openReceiving)";
    const fs::RootFolder* root = nullptr;
    std::u16string rel;
    RETURN_IF_FAILED(kMethod, _locate(kMethod, fullPath, root, rel));
    // As a copy does: the target's missing folders first, open to no more people than the
    // folders they are made in (the source's are on another PC).
    HRESULT hr = fs::createPathLikeParents(*root, path::parent(rel));
    std::string native;
    if (SUCCEEDED(hr)) hr = root->openParent(rel, folder, native);
    if (FAILED(hr)) return refused(kMethod, hr, fullPath);
    name = path::name(rel);
    return S_OK;
}

HRESULT CDorvik::stampReceived(const std::u16string& fullPath, const KVFILETIME& time, std::uint32_t attributes,
                               std::uint64_t& size) {
    constexpr const char16_t* kMethod = u" (CDorvik::stampReceived)";
    const fs::RootFolder* root = nullptr;
    std::u16string rel;
    RETURN_IF_FAILED(kMethod, _locate(kMethod, fullPath, root, rel));
    // Its folder found once, the file stamped through one descriptor.
    platform::UniqueFd folder;
    std::string name;
    HRESULT hr = root->openParent(rel, folder, name);
    struct stat st{};
    if (SUCCEEDED(hr) && ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        hr = platform::hresultFromErrno(errno);
    if (SUCCEEDED(hr)) size = static_cast<std::uint64_t>(st.st_size);
    // The time first: a read-only file takes no new time.
    HRESULT attributesResult = S_OK;
    if (SUCCEEDED(hr)) hr = fs::stampAt(folder.get(), name, time.ticks(), attributes, attributesResult);
    if (SUCCEEDED(hr)) hr = attributesResult;
    if (FAILED(hr)) return refused(kMethod, hr, fullPath);
    return S_OK;
}

void CDorvik::prepareReceived(std::vector<Received> files) {
    try {
        std::vector<fs::StagedCopies::Job> jobs;
        jobs.reserve(files.size());
        for (Received& file : files) {
            fs::StagedCopies::Job job;
            WorkFolder* to = _holder(file.target, job.targetRel);
            if (!to || FAILED(_open(*to))) continue;
            job.targetRoot = &to->root;
            job.fill = std::move(file.fill);
            jobs.push_back(std::move(job));
        }
        // One thread: the bodies come one after another over one connection.
        m_staged.addAll(std::move(jobs), &m_copyCancel, 1);
    } catch (const std::bad_alloc&) {
        m_staged.clear();
    }
}

HRESULT CDorvik::takeReceived(const std::u16string& fullPath, fs::CopyOptions options, std::u16string& written) {
    constexpr const char16_t* kMethod = u" (CDorvik::takeReceived)";
    std::u16string rel;
    WorkFolder* holder = _holder(fullPath, rel);
    if (!holder || FAILED(_open(*holder)) || !m_staged.has(holder->root.pathOf(rel))) return S_FALSE;
    options.chosen = &written;
    // As a receive: a folder or a special file is never replaced (a link is, not written through).
    bool refusedThere = false;
    HRESULT hr = m_staged.take(
        holder->root, rel, fs::FileInfo{}, options,
        [&](const fs::FileInfo* there) {
            refusedThere = options.replace && there && !there->isLink && there->type != fs::EntryType::File;
            return !refusedThere;
        },
        nullptr);
    if (refusedThere) return LOG_FAILED(kMethod, E_ACCESSDENIED);
    if (FAILED(hr)) return refused(kMethod, hr, fullPath);
    return hr;
}
