#pragma once
// Value types, roots and the registry's own Win32 error numbers.
#include <cstdint>
#include <string>

namespace platform::registry {

// The value types the product stores (the Win32 numbers, as they appear in our records).
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_QWORD = 11;

// Errors the registry gives besides the common ones (2 missing, 5 refused, 87 bad argument,
// 234 buffer too small, 259 no more items, 32 hive in use).
constexpr std::uint32_t ERROR_BADDB = 1009;             // the hive file is damaged or not a hive
constexpr std::uint32_t ERROR_KEY_DELETED = 1018;       // the handle's key was deleted meanwhile
constexpr std::uint32_t ERROR_REGISTRY_IO_FAILED = 1016;
constexpr std::uint32_t ERROR_DATATYPE_MISMATCH = 1629; // right type, wrong size for it
constexpr std::uint32_t ERROR_UNSUPPORTED_TYPE = 1630;  // the value has another type

enum class Root {
    CurrentUser,   // $XDG_CONFIG_HOME/BRIMVALE/registry.db
    LocalMachine,  // $DUVA_HKLM_DB, else <machine-wide folder>/registry.db
};

struct ValueInfo {
    std::u16string name;  // as first written
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
};

} // namespace platform::registry
