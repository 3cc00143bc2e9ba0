#pragma once
// Reading one of a file's or folder's three times, shared by both exported classes.
#include <string>

#include "common/records/KvFileTime.h"
#include "platform/error/HResult.h"

namespace dorvik {

enum class TimeKind { Create, Access, Write };

// The time, or the failure of reading it (logged under `method`).
HRESULT readItemTime(const char16_t* method, const std::u16string& path, TimeKind kind, KVFILETIME& time);

} // namespace dorvik
