#pragma once
// How the local file access reports a refused operation.
#include <string>

#include "common/log/DebugLog.h"

namespace dataio {

// A refusal names what was refused: a link or something else on the way, or in the place of
// what was listed.
inline HRESULT refused(const char16_t* method, HRESULT hr, const std::u16string& fullPath) {
    if (hr == E_ACCESSDENIED) LOG_ERR(method, u"Refused: %s", fullPath);
    return LOG_FAILED(method, hr);
}

} // namespace dataio
