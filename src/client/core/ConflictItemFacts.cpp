/*
 * Turns an item's path, size and time into the value texts of a conflict question. The path is
 * split at its last separator, which the caller chooses by data type with itemSeparator. The
 * network test is separate and serves the choice of icon.
 */
#include "client/core/ConflictItemFacts.h"

#include "common/log/DebugLog.h"
#include "common/records/TaskData.h"
#include "dataio/icons/ExtractIcon.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"

namespace {
constexpr std::u16string_view kSeparator = u": ";
} // namespace

char16_t itemSeparator(std::int32_t dataType) { return dataType == DATA_TYPE_EMAIL ? u'\\' : u'/'; }

HRESULT describeConflictItem(const std::u16string& path, std::uint64_t size, std::int64_t time, char16_t separator,
                             ConflictItemFacts& facts) {
    const std::size_t last = path.rfind(separator);
    facts.name = std::u16string(kSeparator) + (last == std::u16string::npos ? path : path.substr(last + 1));
    // The name already holds the whole path here, so the question can still show it; the other
    // facts stay as the caller passed them.
    if (last == std::u16string::npos) return hresultFromWin32(win32::ERROR_INVALID_NAME);
    // The root keeps its separator ("/a.txt" lies in "/").
    facts.location = std::u16string(kSeparator) + path.substr(0, last == 0 ? 1 : last);
    // The integer division drops the rest: 1999 bytes give "1 KB" and 999 give "0 KB".
    facts.size = std::u16string(kSeparator) + platform::format(u"%ld KB", static_cast<long long>(size / 1000));
    facts.date = std::u16string(kSeparator) + platform::localeDateTimeText(time);
    return S_OK;
}

bool isNetworkPath(const dataio::icons::FolderIconContext& context, const std::u16string& path) {
    std::u16string name, parent;
    bool network = false;
    // Only the network flag is used; the name and parent are discarded.
    CExtractIcon::classifyPath(context, path, name, parent, network);
    return network;
}
