/*
 * Pure functions over the text and kind numbers passed in, with no state kept between calls; the
 * name checks return views of string literals, so a key stays valid after the name is gone.
 */
#include "client/core/TaskDialogRules.h"

#include <algorithm>

#include "engine/taskstore/SyncTaskManager.h"

namespace {

constexpr std::u16string_view kForbidden = u"/:*?<>|\"\\";

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

bool isMailKind(std::int32_t kind) { return kind >= 2 && kind <= 7; }
bool isItemKind(std::int32_t kind) { return kind >= 8 && kind <= 12; }

} // namespace

std::u16string_view taskNameCharacterKey(std::u16string_view name) {
    for (char16_t c : name)
        if (kForbidden.find(c) != std::u16string_view::npos || c < 0x20 || c == 0x7F) return u"DLG_TASKINFO_MSG_TASKNAME3";
    return {};
}

std::u16string_view taskNameInUseKey(std::u16string_view name, const std::vector<std::u16string>& inUse) {
    return std::find(inUse.begin(), inUse.end(), name) != inUse.end() ? u"DLG_TASKINFO_MSG_TASKNAME4"
                                                                       : std::u16string_view{};
}

std::u16string_view taskNameLengthKey(std::u16string_view name) {
    if (name.empty()) return u"DLG_TASKINFO_MSG_TASKNAME1";
    if (name.size() > kMaxTaskNameLength) return u"DLG_TASKINFO_MSG_TASKNAME2";
    // Empty and overlong names have left above, so a refusal here is about the form of the name.
    if (!CSyncTaskManager::isValidTaskName(name)) return u"DLG_TASKINFO_MSG_TASKNAME3";
    return {};
}

// White space inside the name stays; an all-blank name comes back empty, which taskNameLengthKey
// answers with TASKNAME1.
std::u16string trimTaskName(std::u16string_view name) {
    while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
    return std::u16string(name);
}

bool mailKindsMatch(std::int32_t kind1, std::int32_t kind2) {
    constexpr std::int32_t kNone = 14;
    if (kind1 == kNone || kind2 == kNone) return false;
    // The tests judge a alone, so both orders are tried: kinds 1 and 9 pass the first round, then
    // fail with a = 9 because b is 1.
    for (auto [a, b] : {std::pair{kind1, kind2}, std::pair{kind2, kind1}}) {
        if (isMailKind(a) && !isMailKind(b)) return false;
        if (isItemKind(a) && a != b) return false;
    }
    return true;
}
