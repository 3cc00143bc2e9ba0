/*
 * Splits marked captions into shown text and shortcut key, and finds keys claimed twice by parsing
 * each caption the same way.
 */
#include "ui/core/Mnemonic.h"

#include <algorithm>

#include "platform/text/Utf.h"

Mnemonic parseMnemonic(std::u16string_view text) {
    Mnemonic m;
    m.display.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone "&" at the very end marks nothing and is shown as it is.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            // Only the first mark counts; later ones are just removed. "A&&B &C" gives "A&B C",
            // underline 4 and the folded C.
            if (text[i] != u'&' && m.underline < 0) {
                m.underline = static_cast<std::int32_t>(m.display.size());
                m.key = platform::foldCase(text[i]);
            }
        }
        m.display.push_back(text[i]);
    }
    return m;
}

std::vector<char16_t> sharedMnemonics(const std::vector<std::u16string>& texts) {
    std::vector<char16_t> seen, shared;
    for (const auto& t : texts) {
        const char16_t key = parseMnemonic(t).key;
        // Texts without a mark cannot clash.
        if (!key) continue;
        if (std::find(seen.begin(), seen.end(), key) == seen.end())
            seen.push_back(key);
        else if (std::find(shared.begin(), shared.end(), key) == shared.end())
            shared.push_back(key);
    }
    return shared;
}
