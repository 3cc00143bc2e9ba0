#pragma once
// The built-in English UI-string file: the exact bytes written out when the UI-string file is
// missing, and its texts, which stand in for keys a file lacks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

std::span<const std::uint8_t> englishUiFile();

// The built-in text of [section] key (sections and keys without regard to case), or nullopt.
// The text is as the file holds it, escapes not yet replaced.
std::optional<std::u16string> builtInUiText(std::u16string_view section, std::u16string_view key);

// Every section and key of the built-in file, in file order.
std::vector<std::pair<std::u16string, std::u16string>> builtInUiKeys();
