#pragma once
// A handle to a registry key (our stand-in: RegistryHive.h). Key paths are backslash-separated
// names ("Software\Brimvale\Duvanel\RestorePoint"); key and value names compare without regard
// to case and keep the spelling they were created with. Every call returns 0 or a Win32 error:
// 2 for a missing key or value (and a missing hive on open), 6 on a closed handle, 87 for an
// empty name inside a path, 1018 when the key was deleted after it was opened, 1630 when a
// typed query meets another type, 1629 when the type is right but the size is not, 234 when a
// buffer is too small. Handles are movable, not copyable; one handle may be used from several
// threads. Keys opened from a handle share its hive connection, which stays open (and, for a
// loaded hive, locked) while any of them lives.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryTypes.h"

namespace platform::registry {

class RegistryHive;

class RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // An existing key below a root. Never creates the hive file.
    static std::uint32_t open(Root root, std::u16string_view path, RegistryKey& out);
    // The key, made with every missing parent (and the hive file) as needed. `created` tells
    // whether the last name of the path was new.
    static std::uint32_t create(Root root, std::u16string_view path, RegistryKey& out, bool* created = nullptr);
    // The root key of the hive file at `hivePath` (another account's registry), holding its lock
    // exclusively until the last handle into it closes. 32 when anyone has the hive open, 2 when
    // the file is missing.
    static std::uint32_t loadHive(const std::string& hivePath, RegistryKey& out);

    std::uint32_t openSubKey(std::u16string_view path, RegistryKey& out) const;
    std::uint32_t createSubKey(std::u16string_view path, RegistryKey& out, bool* created = nullptr) const;

    bool isOpen() const { return hive_ != nullptr; }
    void close();

    std::uint32_t setString(std::u16string_view name, std::u16string_view value);  // stored with a closing zero
    std::uint32_t setDword(std::u16string_view name, std::uint32_t value);
    std::uint32_t setQword(std::u16string_view name, std::uint64_t value);
    std::uint32_t setBinary(std::u16string_view name, const std::vector<std::uint8_t>& value);
    // Raw bytes of one of the types of RegistryTypes.h (other types: 87); no size check.
    std::uint32_t setValue(std::u16string_view name, std::uint32_t type, const std::vector<std::uint8_t>& data);

    // The text up to its first zero (REG_SZ only).
    std::uint32_t queryString(std::u16string_view name, std::u16string& value) const;
    std::uint32_t queryDword(std::u16string_view name, std::uint32_t& value) const;
    std::uint32_t queryQword(std::u16string_view name, std::uint64_t& value) const;
    std::uint32_t queryBinary(std::u16string_view name, std::vector<std::uint8_t>& value) const;
    // Any type, as stored.
    std::uint32_t queryValue(std::u16string_view name, std::uint32_t& type, std::vector<std::uint8_t>& data) const;
    // Into a caller's buffer: `size` is its capacity on entry and the value's size on return.
    // With a null `data` only the size is reported; a smaller capacity gives 234. `type` may be
    // null.
    std::uint32_t queryValue(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                             std::uint32_t* size) const;

    // Reads a REG_QWORD (0 when missing), adds `delta` and writes the sum back in one
    // transaction, so concurrent adjustments never lose one another. With `clampAtZero` a
    // subtraction stops at 0. `result`, when given, receives the value written.
    std::uint32_t adjustQword(std::u16string_view name, std::int64_t delta, bool clampAtZero,
                              std::uint64_t* result = nullptr);

    std::uint32_t deleteValue(std::u16string_view name);
    // Deletes a sub-key that has no sub-keys of its own (5 when it has), with its values.
    std::uint32_t deleteKey(std::u16string_view path);
    // Deletes a sub-key with everything below it; an empty path deletes this key's values and
    // sub-keys and keeps the key.
    std::uint32_t deleteTree(std::u16string_view path);

    // Sub-key names and values in name order (without regard to case).
    std::uint32_t subKeyNames(std::vector<std::u16string>& names) const;
    // The index-th sub-key name in that order; 259 past the end.
    std::uint32_t enumSubKey(std::uint32_t index, std::u16string& name) const;
    std::uint32_t values(std::vector<ValueInfo>& out) const;

private:
    RegistryKey(std::shared_ptr<RegistryHive> hive, std::int64_t id);
    static std::uint32_t openIn(const std::shared_ptr<RegistryHive>& hive, std::int64_t from,
                                std::u16string_view path, bool create, RegistryKey& out, bool* created);

    std::shared_ptr<RegistryHive> hive_;
    std::int64_t id_ = 0;
};

} // namespace platform::registry
