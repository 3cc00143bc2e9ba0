/*
 * Looks an item up once and converts the requested one of its three times to a KVFILETIME.
 */
#include "fileaccess/ItemTime.h"

#include "common/log/DebugLog.h"
#include "platform/fs/FileInfo.h"

namespace dorvik {

HRESULT readItemTime(const char16_t* method, const std::u16string& path, TimeKind kind, KVFILETIME& time) {
    platform::fs::FileInfo info;
    // A failure returns here, before `time` is written, so the caller's value stays.
    RETURN_IF_FAILED(method, platform::fs::getInfo(path, info));
    std::uint64_t ticks = kind == TimeKind::Create ? info.creationTime
                          : kind == TimeKind::Access ? info.lastAccessTime
                                                     : info.lastWriteTime;
    time = KVFILETIME::fromTicks(ticks);
    return S_OK;
}

} // namespace dorvik
