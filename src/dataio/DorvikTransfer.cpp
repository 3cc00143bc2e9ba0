// The local ends of transfers that another layer moves (a remote task's downloads and
// uploads): reached below the run's work folders as every other operation of a run is.
#include "common/log/DebugLog.h"
#include "dataio/Dorvik.h"
#include "dataio/Refused.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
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
    fs::FileInfo info;
    HRESULT hr = fs::getInfo(*root, rel, info);
    if (SUCCEEDED(hr)) size = info.size;
    // The time first: a read-only file takes no new time.
    if (SUCCEEDED(hr)) hr = fs::setLastWriteTime(*root, rel, time.ticks());
    if (SUCCEEDED(hr)) hr = fs::setAttributes(*root, rel, attributes);
    if (FAILED(hr)) return refused(kMethod, hr, fullPath);
    return S_OK;
}
