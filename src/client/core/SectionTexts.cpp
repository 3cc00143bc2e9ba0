/*
 * Reads UI strings into a map by key and answers later lookups from that map alone.
 */
#include "client/core/SectionTexts.h"

#include "common/log/DebugLog.h"

HRESULT SectionTexts::load(std::initializer_list<std::u16string_view> keys, const char16_t* method) {
    for (std::u16string_view key : keys) {
        std::u16string value;
        RETURN_IF_FAILED(method, strings_.getUIString(key, value));
        texts_[std::u16string(key)] = std::move(value);
    }
    return S_OK;
}

const std::u16string& SectionTexts::text(std::u16string_view key) const {
    // Static, so the reference returned for a missing key outlives the call.
    static const std::u16string empty;
    auto it = texts_.find(key);
    return it == texts_.end() ? empty : it->second;
}
