#include "fileaccess/ItemTime.h"

#include "fileaccess/Guard.h"
#include "platform/fs/FileInfo.h"

namespace dorvik {

HRESULT readItemTime(const char16_t* method, const std::u16string& path, TimeKind kind, KVFILETIME& time) {
    platform::fs::FileInfo info;
    HRESULT hr = platform::fs::getInfo(path, info);
    if (FAILED(hr)) {
        DORVIK_LOG_FAIL(method, hr);
        return hr;
    }
    std::uint64_t ticks = kind == TimeKind::Create ? info.creationTime
                          : kind == TimeKind::Access ? info.lastAccessTime
                                                     : info.lastWriteTime;
    time = KVFILETIME::fromTicks(ticks);
    return S_OK;
}

} // namespace dorvik
