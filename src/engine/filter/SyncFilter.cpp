/*
 * Runs an item through the task's filters and stops at the first that leaves it out: attributes
 * then name for a file, sender then subject for mail, and the date last for either. The text
 * filters start from excluded = 1 and clear it on a match, while the date filter only ever raises
 * it and so counts on its caller having left it at 0. File patterns and senders share one splitter
 * for ';' lists, and both sides of a text comparison are upper-cased first.
 */
#include "engine/filter/SyncFilter.h"

#include "common/log/DebugLog.h"
#include "engine/filter/LocalSeconds.h"

namespace {

// Letters outside a to z stay as they are, so É and é remain different.
std::u16string upperAscii(std::u16string_view s) {
    std::u16string r(s);
    for (char16_t& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    return r;
}

} // namespace

bool CSyncFilter::testsStoredAttributes(const _DUVA_TASK_OPTIONS& options) {
    constexpr std::uint32_t kStored = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
    return options.attributeFilterOn && (options.attributeMask & kStored) != 0;
}

HRESULT CSyncFilter::getFilterResult(const _DUVA_TASK_OPTIONS& options, const _DUVA_SYNC_ITEM& item,
                                     std::int32_t& excluded) const {
    excluded = 0;
    HRESULT hr = S_OK;
    if (dataType_ == DATA_TYPE_FILE) {
        // One shared bit is enough: a hidden, read-only file goes out under a mask of hidden
        // alone.
        if (options.attributeFilterOn && (item.attributes & options.attributeMask) != 0) {
            excluded = 1;
            return S_OK;
        }
        if (options.nameFilterOn) {
            RETURN_IF_FAILED(u" (CSyncFilter::getFilterResult)",
                             _getFileNameFilterResult(options.patternList, item.name, excluded));
            if (excluded) return S_OK;
        }
    } else if (dataType_ == DATA_TYPE_EMAIL) {
        if (options.senderFilterOn) {
            std::int32_t byName = 0;
            std::int32_t byAddress = 0;
            hr = _getSenderFilterResult(options.senderList, item.senderName, byName);
            if (SUCCEEDED(hr)) hr = _getSenderFilterResult(options.senderList, item.senderAddress, byAddress);
            RETURN_IF_FAILED(u" (CSyncFilter::getFilterResult)", hr);
            // Name and address are tested apart and one hit keeps the message: byName = 1 with
            // byAddress = 0 gives 0.
            excluded = (byName && byAddress) ? 1 : 0;
            if (excluded) return S_OK;
        }
        if (options.nameFilterOn) {
            RETURN_IF_FAILED(u" (CSyncFilter::getFilterResult)",
                             _getSubjectFilterResult(options.patternList, item.name, excluded));
            if (excluded) return S_OK;
        }
    }
    if (options.dateFilterOn)
        RETURN_IF_FAILED(u" (CSyncFilter::getFilterResult)", _getDateFilterResult(options, item.time, excluded));
    return S_OK;
}

HRESULT CSyncFilter::_getDateFilterResult(const _DUVA_TASK_OPTIONS& options, const KVFILETIME& time,
                                          std::int32_t& excluded) const {
    if (!options.lowerBoundOn && !options.upperBoundOn) return S_OK;
    const std::int64_t t = engine::localSecondsFromFileTime(time);
    std::int64_t from = 0;
    std::int64_t to = 0;
    HRESULT hr = S_OK;
    if (options.lowerBoundOn && options.upperBoundOn) {
        // The two days may be stored in either order.
        std::int64_t lowerStart = 0;
        std::int64_t upperStart = 0;
        hr = engine::localDayAt(options.lowerDate, 0, 0, 0, lowerStart);
        if (SUCCEEDED(hr)) hr = engine::localDayAt(options.upperDate, 0, 0, 0, upperStart);
        // After a failure this compares unset days, but without effect, since each later step
        // tests hr first.
        const bool lowerFirst = lowerStart <= upperStart;
        from = lowerFirst ? lowerStart : upperStart;
        // The end is built from the later day's own calendar fields; adding 86399 to its start
        // would miss 23:59:59 on a day when daylight saving changes. With lowerDate on 10 March
        // and upperDate on 5 March the range runs from 5 March 00:00:00 to 10 March 23:59:59, both
        // ends included.
        if (SUCCEEDED(hr)) hr = engine::localDayAt(lowerFirst ? options.upperDate : options.lowerDate, 23, 59, 59, to);
        if (SUCCEEDED(hr) && (t < from || t > to)) excluded = 1;
    } else if (options.lowerBoundOn) {
        hr = engine::localDayAt(options.lowerDate, 0, 0, 0, from);
        if (SUCCEEDED(hr) && t < from) excluded = 1;
    } else {
        hr = engine::localDayAt(options.upperDate, 23, 59, 59, to);
        if (SUCCEEDED(hr) && t > to) excluded = 1;
    }
    return LOG_IF_FAILED(u" (CSyncFilter::_getDateFilterResult)", hr);
}

HRESULT CSyncFilter::_getFileNameFilterResult(const std::u16string& patternList, const std::u16string& name,
                                              std::int32_t& excluded) const {
    // Stays 1 unless an entry matches, so a list without a usable entry leaves out every name.
    excluded = 1;
    const std::u16string upperName = upperAscii(name);
    std::vector<std::u16string> entries;
    HRESULT hr = _splitFilterText(upperAscii(patternList), entries);
    RETURN_IF_FAILED(u" (CSyncFilter::_getFileNameFilterResult)", hr);
    for (const std::u16string& entry : entries) {
        std::int32_t matched = 0;
        RETURN_IF_FAILED(u" (CSyncFilter::_getFileNameFilterResult)", _findSubStr(upperName, entry, matched));
        if (matched) {
            excluded = 0;
            break;
        }
    }
    return S_OK;
}

HRESULT CSyncFilter::_getSubjectFilterResult(const std::u16string& patternText, const std::u16string& subject,
                                             std::int32_t& excluded) const {
    excluded = 1;
    // The pattern is one plain text here: ';' and '*' stand for themselves, and an empty pattern
    // is found in any subject and keeps the item.
    if (upperAscii(subject).find(upperAscii(patternText)) != std::u16string::npos) excluded = 0;
    return S_OK;
}

HRESULT CSyncFilter::_getSenderFilterResult(const std::u16string& senderList, const std::u16string& text,
                                            std::int32_t& excluded) const {
    excluded = 1;
    const std::u16string upperText = upperAscii(text);
    std::vector<std::u16string> entries;
    RETURN_IF_FAILED(u" (CSyncFilter::_getSenderFilterResult)", _splitFilterText(upperAscii(senderList), entries));
    for (const std::u16string& entry : entries) {
        // A substring is enough, without wildcards: ANN also keeps JOANNA.
        if (upperText.find(entry) != std::u16string::npos) {
            excluded = 0;
            break;
        }
    }
    return S_OK;
}

HRESULT CSyncFilter::_findSubStr(std::u16string_view name, std::u16string_view pattern,
                                 std::int32_t& matched) const {
    matched = 0;
    if (name.size() < pattern.size()) return S_OK;
    std::size_t n = 0;
    std::size_t p = 0;
    while (n < name.size() && p < pattern.size()) {
        if (pattern[p] == u'*') {
            while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'?')) ++p;
            if (p == pattern.size()) {
                matched = 1;
                return S_OK;
            }
            const char16_t c = pattern[p];
            // The character after the stars is the anchor. Each place where it occurs is tried
            // with the rest of the pattern, as the first may be the wrong one: for A.B.TXT and
            // *.TXT the '.' at 1 fails on B against T, then the '.' at 3 matches to the end.
            for (std::size_t at = name.find(c, n); at != std::u16string_view::npos; at = name.find(c, at + 1)) {
                std::int32_t sub = 0;
                HRESULT hr = _findSubStr(name.substr(at), pattern.substr(p), sub);
                if (FAILED(hr)) return hr;
                if (sub) {
                    matched = 1;
                    return S_OK;
                }
            }
            return S_OK;
        }
        if (pattern[p] != u'?' && pattern[p] != name[n]) return S_OK;
        ++n;
        ++p;
    }
    // Both must be used up together: AB against A stops at n = 1 of 2 and is no match.
    if (n == name.size() && p == pattern.size()) matched = 1;
    return S_OK;
}

HRESULT CSyncFilter::_splitFilterText(const std::u16string& upperText, std::vector<std::u16string>& entries) const {
    entries.clear();
    std::size_t start = 0;
    while (start <= upperText.size()) {
        std::size_t end = upperText.find(u';', start);
        if (end == std::u16string::npos) end = upperText.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && upperText[first] == u' ') ++first;
        while (last > first && upperText[last - 1] == u' ') --last;
        // An empty entry would be found in any sender text and so let all mail through.
        if (last > first) entries.emplace_back(upperText.substr(first, last - first));
        // When no ';' is left, end is the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
    return S_OK;
}
