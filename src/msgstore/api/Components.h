#pragma once
// The installer's component lookups, answered from the components file in the mail home
// ("components": one line per component, tab-separated: {category id}, qualifier, path of the
// component's file, file version). This is how "is the mail client installed" is asked.
#include <cstdint>
#include <string>

#include "platform/error/HResult.h"

namespace msgstore {

constexpr std::int32_t INSTALLMODE_DEFAULT = 0;
constexpr std::int32_t INSTALLMODE_EXISTING = -1;

constexpr std::uint32_t ERROR_UNKNOWN_COMPONENT = 1607;
constexpr std::uint32_t ERROR_INDEX_ABSENT = 1611;
constexpr std::uint32_t ERROR_FILE_INVALID = 1006;

// The path of the component registered under `category` and `qualifier`. With a null buffer
// only *cch is set (the length without the terminating NUL). A buffer too small for the path
// and its NUL gives ERROR_MORE_DATA with the needed length. A registered file that is gone
// gives ERROR_FILE_NOT_FOUND.
std::uint32_t provideQualifiedComponent(std::u16string_view category, std::u16string_view qualifier,
                                        std::int32_t installMode, char16_t* pathBuf, std::uint32_t* cchPath);
// The version of a registered component file, with the same buffer rules. A file that exists
// but is not registered has no version (ERROR_FILE_INVALID).
std::uint32_t getFileVersion(std::u16string_view path, char16_t* versionBuf, std::uint32_t* cchVersion);
// Adds or replaces the entry for `category` and `qualifier`.
HRESULT registerComponent(std::u16string_view category, std::u16string_view qualifier, std::u16string_view path,
                          std::u16string_view version);

} // namespace msgstore
