#pragma once
// "&" marks in button and check-box texts: "&Start" shows "Start" with S underlined and answers
// Alt+S; "&&" shows one "&". Statics never take a mnemonic.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Mnemonic {
    std::u16string display;       // the text without its marks
    std::int32_t underline = -1;  // index in `display` of the marked character, -1 for none
    char16_t key = 0;             // the marked character, case folded; 0 for none
};

Mnemonic parseMnemonic(std::u16string_view text);

// The keys that more than one of the texts claims (case folded), in the order first seen.
std::vector<char16_t> sharedMnemonics(const std::vector<std::u16string>& texts);
