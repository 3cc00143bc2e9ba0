#pragma once
// 8-bit text in a message's code page, converted through iconv. A message's code page is its
// PR_INTERNET_CPID, else its PR_MESSAGE_CODEPAGE, else Windows-1252.
#include <string>
#include <string_view>

#include "msgstore/core/PropValue.h"

namespace msgstore {

constexpr mapi::ULONG kDefaultCodePage = 1252;

// Bytes that the code page cannot decode become U+FFFD; an unknown code page reads as 1252.
std::u16string decodeCodePage(std::string_view bytes, mapi::ULONG codePage);
// Characters the code page cannot hold become '?'.
std::string encodeCodePage(std::u16string_view text, mapi::ULONG codePage);
// The code page of a message with these properties.
mapi::ULONG messageCodePage(const PropBag& props);
// True when iconv knows the code page.
bool knownCodePage(mapi::ULONG codePage);

} // namespace msgstore
