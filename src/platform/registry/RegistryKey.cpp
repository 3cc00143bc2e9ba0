/*
 * Presents an open key as a handle: a shared hive plus the id of a key in it. Opening or creating
 * resolves a path from a root or from another handle, and the rest passes the id to the hive,
 * which does the locking and storage. Typed setters and getters convert strings and integers to
 * and from little-endian bytes. A closed handle has no hive, and using it returns
 * ERROR_INVALID_HANDLE.
 */
#include "platform/registry/RegistryKey.h"

#include <cstring>

#include "platform/error/HResult.h"
#include "platform/registry/RegistryHive.h"
#include "platform/registry/RegistryPath.h"

namespace platform::registry {

namespace {

std::vector<std::uint8_t> littleEndian(std::uint64_t v, int bytes) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

// Works from the last byte down; `i-- > 0` lets the unsigned index stop at 0. Callers check the
// length first, as bytes past the eighth would be shifted out.
std::uint64_t fromLittleEndian(const std::vector<std::uint8_t>& b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
    return v;
}

RegistryHive::Kind kindOf(Root root) {
    return root == Root::CurrentUser ? RegistryHive::Kind::User : RegistryHive::Kind::Machine;
}

} // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

// Does not check the id; the hive answers ERROR_KEY_DELETED once that key is gone.
RegistryKey::RegistryKey(std::shared_ptr<RegistryHive> hive, std::int64_t id) : hive_(std::move(hive)), id_(id) {}

// Drops this handle's share of the hive. The database and its lock are released with the last
// handle, sub-key handles included.
void RegistryKey::close() {
    hive_.reset();
    id_ = 0;
}

// Common end of open, create and their sub-key versions. The path is split before the hive is
// touched, and `out` and `*created` are written only on success.
std::uint32_t RegistryKey::openIn(const std::shared_ptr<RegistryHive>& hive, std::int64_t from,
                                  std::u16string_view path, bool create, RegistryKey& out, bool* created) {
    std::vector<std::u16string> names;
    if (std::uint32_t err = splitKeyPath(path, names)) return err;
    std::int64_t id = 0;
    bool made = false;
    std::uint32_t err = create ? hive->createKey(from, names, id, made) : hive->findKey(from, names, id);
    if (err) return err;
    if (created) *created = made;
    out = RegistryKey(hive, id);
    return 0;
}

std::uint32_t RegistryKey::open(Root root, std::u16string_view path, RegistryKey& out) {
    out.close();
    std::shared_ptr<RegistryHive> hive;
    if (std::uint32_t err = RegistryHive::open(hivePath(root), kindOf(root), false, hive)) return err;
    return openIn(hive, RegistryHive::kRootKey, path, false, out, nullptr);
}

std::uint32_t RegistryKey::create(Root root, std::u16string_view path, RegistryKey& out, bool* created) {
    out.close();
    if (created) *created = false;
    std::shared_ptr<RegistryHive> hive;
    if (std::uint32_t err = RegistryHive::open(hivePath(root), kindOf(root), true, hive)) return err;
    return openIn(hive, RegistryHive::kRootKey, path, true, out, created);
}

std::uint32_t RegistryKey::loadHive(const std::string& hivePath, RegistryKey& out) {
    // If `out` was the last handle to this same hive, its own lock would make the exclusive one
    // fail, so it is closed first.
    out.close();
    std::shared_ptr<RegistryHive> hive;
    if (std::uint32_t err = RegistryHive::open(hivePath, RegistryHive::Kind::Loaded, false, hive)) return err;
    out = RegistryKey(std::move(hive), RegistryHive::kRootKey);
    return 0;
}

// Unlike open, this does not close `out` first, since that could close the handle being read; on
// failure `out` keeps its old key.
std::uint32_t RegistryKey::openSubKey(std::u16string_view path, RegistryKey& out) const {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    auto hive = hive_;  // `out` may be this very handle
    return openIn(hive, id_, path, false, out, nullptr);
}

std::uint32_t RegistryKey::createSubKey(std::u16string_view path, RegistryKey& out, bool* created) const {
    if (created) *created = false;
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    auto hive = hive_;
    return openIn(hive, id_, path, true, out, created);
}

// The length is not checked against the type, which is why queryDword and queryQword test it.
std::uint32_t RegistryKey::setValue(std::u16string_view name, std::uint32_t type,
                                    const std::vector<std::uint8_t>& data) {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD && type != REG_QWORD)
        return win32::ERROR_INVALID_PARAMETER;
    return hive_->setValue(id_, name, type, data);
}

// Writes UTF-16 low byte first with a two-byte terminator: "Hi" becomes 48 00 69 00 00 00, the (2
// + 1) * 2 bytes reserved.
std::uint32_t RegistryKey::setString(std::u16string_view name, std::u16string_view value) {
    std::vector<std::uint8_t> data;
    data.reserve((value.size() + 1) * 2);
    for (char16_t c : value) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return setValue(name, REG_SZ, data);
}

std::uint32_t RegistryKey::setDword(std::u16string_view name, std::uint32_t value) {
    return setValue(name, REG_DWORD, littleEndian(value, 4));
}

std::uint32_t RegistryKey::setQword(std::u16string_view name, std::uint64_t value) {
    return setValue(name, REG_QWORD, littleEndian(value, 8));
}

std::uint32_t RegistryKey::setBinary(std::u16string_view name, const std::vector<std::uint8_t>& value) {
    return setValue(name, REG_BINARY, value);
}

std::uint32_t RegistryKey::queryValue(std::u16string_view name, std::uint32_t& type,
                                      std::vector<std::uint8_t>& data) const {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    return hive_->queryValue(id_, name, type, data);
}

// Serves the two-call pattern: a null `data` asks for the size, and a second call fetches the
// bytes. For a 6-byte value and a 4-byte buffer, `*size` becomes 6, ERROR_MORE_DATA is returned
// and nothing is copied, though `*type` is already set.
std::uint32_t RegistryKey::queryValue(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                                      std::uint32_t* size) const {
    if (!size && data) return win32::ERROR_INVALID_PARAMETER;
    std::uint32_t t = REG_NONE;
    std::vector<std::uint8_t> bytes;
    if (std::uint32_t err = queryValue(name, t, bytes)) return err;
    if (type) *type = t;
    if (!size) return 0;
    std::uint32_t capacity = *size;
    *size = static_cast<std::uint32_t>(bytes.size());
    if (!data) return 0;
    if (capacity < bytes.size()) return win32::ERROR_MORE_DATA;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return 0;
}

std::uint32_t RegistryKey::queryString(std::u16string_view name, std::u16string& value) const {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (std::uint32_t err = queryValue(name, type, data)) return err;
    if (type != REG_SZ) return ERROR_UNSUPPORTED_TYPE;
    value.clear();
    // Stops at the first NUL or the end of the data, so the terminator is optional. An odd last
    // byte is ignored: 48 00 69 gives "H".
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        value += c;
    }
    return 0;
}

std::uint32_t RegistryKey::queryDword(std::u16string_view name, std::uint32_t& value) const {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (std::uint32_t err = queryValue(name, type, data)) return err;
    if (type != REG_DWORD) return ERROR_UNSUPPORTED_TYPE;
    if (data.size() != 4) return ERROR_DATATYPE_MISMATCH;
    value = static_cast<std::uint32_t>(fromLittleEndian(data));
    return 0;
}

std::uint32_t RegistryKey::queryQword(std::u16string_view name, std::uint64_t& value) const {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (std::uint32_t err = queryValue(name, type, data)) return err;
    if (type != REG_QWORD) return ERROR_UNSUPPORTED_TYPE;
    if (data.size() != 8) return ERROR_DATATYPE_MISMATCH;
    value = fromLittleEndian(data);
    return 0;
}

std::uint32_t RegistryKey::queryBinary(std::u16string_view name, std::vector<std::uint8_t>& value) const {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (std::uint32_t err = queryValue(name, type, data)) return err;
    if (type != REG_BINARY) return ERROR_UNSUPPORTED_TYPE;
    value = std::move(data);
    return 0;
}

// Use this rather than queryQword and setQword for counters; between those two calls another
// process could change the value.
std::uint32_t RegistryKey::adjustQword(std::u16string_view name, std::int64_t delta, bool clampAtZero,
                                       std::uint64_t* result) {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    std::uint64_t value = 0;
    if (std::uint32_t err = hive_->adjustQword(id_, name, delta, clampAtZero, value)) return err;
    if (result) *result = value;
    return 0;
}

std::uint32_t RegistryKey::deleteValue(std::u16string_view name) {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    return hive_->deleteValue(id_, name);
}

// The path is relative to this handle. If it yields no names the hive refuses the call, so a
// handle cannot delete its own key this way.
std::uint32_t RegistryKey::deleteKey(std::u16string_view path) {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    std::vector<std::u16string> names;
    if (std::uint32_t err = splitKeyPath(path, names)) return err;
    return hive_->deleteKey(id_, names, false);
}

// When the path yields no names, this handle stays usable, because its key row is kept.
std::uint32_t RegistryKey::deleteTree(std::u16string_view path) {
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    std::vector<std::u16string> names;
    if (std::uint32_t err = splitKeyPath(path, names)) return err;
    return hive_->deleteKey(id_, names, true);
}

std::uint32_t RegistryKey::subKeyNames(std::vector<std::u16string>& names) const {
    names.clear();
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    return hive_->subKeyNames(id_, names);
}

// Reads the whole list for each call, so the index refers to the names at that moment. With A, B
// and C, deleting A makes index 1 mean C, and a loop counting up misses B; use subKeyNames when
// deleting during a walk.
std::uint32_t RegistryKey::enumSubKey(std::uint32_t index, std::u16string& name) const {
    std::vector<std::u16string> names;
    if (std::uint32_t err = subKeyNames(names)) return err;
    if (index >= names.size()) return win32::ERROR_NO_MORE_ITEMS;
    name = names[index];
    return 0;
}

std::uint32_t RegistryKey::values(std::vector<ValueInfo>& out) const {
    // Cleared before the handle test, so that a closed handle leaves no old entries behind.
    out.clear();
    if (!hive_) return win32::ERROR_INVALID_HANDLE;
    return hive_->values(id_, out);
}

} // namespace platform::registry
