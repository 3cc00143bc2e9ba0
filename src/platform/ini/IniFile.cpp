/*
 * Looks up and edits single values of INI files named by path. Value lookups run through
 * readString, which takes the parsed file from the shared cache and strips one pair of quotes; the
 * string and integer forms add a default, a caller's buffer or number parsing. A write goes around
 * the cache: under the file lock it reads the bytes itself, edits its own document and replaces
 * the whole file. Readers take no lock, since the replacement arrives by rename.
 */
#include "platform/ini/IniFile.h"

#include <climits>
#include <sys/stat.h>

#include "platform/error/HResult.h"
#include "platform/ini/IniDocument.h"
#include "platform/ini/IniFileLock.h"
#include "platform/ini/IniReadCache.h"
#include "platform/ini/IniStorage.h"

namespace platform::ini {

namespace {

// One pair of matching single or double quotes around a value is not part of it.
std::u16string_view unquote(std::u16string_view v) {
    // The size test keeps a lone quote, which is its own front and back, from passing as a pair.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        return v.substr(1, v.size() - 2);
    return v;
}

bool hasAny(std::u16string_view s, std::u16string_view chars) {
    return s.find_first_of(chars) != std::u16string_view::npos;
}

// A line end inside a name or value would split its line; the other characters would be read
// back as a different line than the one written.
bool writableSection(std::u16string_view s) { return !hasAny(s, std::u16string_view(u"\r\n\0[]", 5)); }

bool writableKey(std::u16string_view k) {
    // The explicit length keeps the zero in the set; without it the view would end there and '='
    // would go unchecked.
    if (hasAny(k, std::u16string_view(u"\r\n\0=", 4))) return false;
    auto first = k.find_first_not_of(u" \t");
    return first == std::u16string_view::npos || (k[first] != u';' && k[first] != u'[');
}

bool writableValue(std::u16string_view v) { return !hasAny(v, std::u16string_view(u"\r\n\0", 3)); }

} // namespace

std::optional<std::u16string> readString(const std::string& file, std::u16string_view section,
                                         std::u16string_view key) {
    auto doc = IniReadCache::instance().load(file);
    if (!doc) return std::nullopt;
    const std::u16string* value = doc->find(section, key);
    if (!value) return std::nullopt;
    // Returned as a copy, because the document may be freed once `doc` goes and the cache has
    // dropped its entry.
    return std::u16string(unquote(*value));
}

std::uint32_t getString(const std::string& file, std::u16string_view section, std::u16string_view key,
                        std::u16string_view def, char16_t* buf, std::uint32_t size) {
    if (size == 0 || !buf) return 0;
    auto value = readString(file, section, key);
    std::u16string_view text = value ? std::u16string_view(*value) : def;
    // Size 0 has returned above, so size - 1 cannot wrap. With size 4 a text of 5 units gives 3
    // units, a zero in buf[3] and the result 3.
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buf, n);
    buf[n] = u'\0';
    return static_cast<std::uint32_t>(n);
}

std::u16string getString(const std::string& file, std::u16string_view section, std::u16string_view key,
                         std::u16string_view def) {
    auto value = readString(file, section, key);
    return value ? std::move(*value) : std::u16string(def);
}

int getInt(const std::string& file, std::u16string_view section, std::u16string_view key, int def) {
    auto value = readString(file, section, key);
    if (!value) return def;
    std::u16string_view v = *value;
    bool negative = false;
    if (!v.empty() && (v.front() == u'-' || v.front() == u'+')) {
        negative = v.front() == u'-';
        v.remove_prefix(1);
    }
    long long n = 0;  // stops growing past the int range, so too many digits clamp
    for (char16_t c : v) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        // The limit is 2147483648, one more than INT_MAX, so that "-2147483648" is still read
        // exactly. Stopping just past it also keeps n far from overflowing.
        if (n > -static_cast<long long>(INT_MIN)) break;
    }
    if (negative) n = -n;
    if (n < INT_MIN) return INT_MIN;
    if (n > INT_MAX) return INT_MAX;
    return static_cast<int>(n);
}

std::uint32_t writeString(const std::string& file, std::u16string_view section,
                          std::optional<std::u16string_view> key, std::optional<std::u16string_view> value) {
    if (!writableSection(section) || (key && !writableKey(*key)) || (key && value && !writableValue(*value)))
        return win32::ERROR_INVALID_PARAMETER;

    // Taken before the read and held until return: two writers starting from the same old bytes
    // would otherwise lose the edit of whichever renames first. The lock has its own file because
    // the rename puts a new file in place of the INI file.
    IniFileLock lock(file + ".lock");
    if (lock.error()) return lock.error();

    std::string bytes;
    mode_t mode = 0;
    std::uint32_t rc = readWholeFile(file, bytes, &mode);
    bool exists = rc == 0;
    // A missing file counts as empty, but any other read error must stop here, or the file would
    // be replaced by one holding just this edit.
    if (rc != 0 && rc != win32::ERROR_FILE_NOT_FOUND) return rc;
    // A file read-only to its owner is read-only, even to root.
    if (exists && !(mode & S_IWUSR)) return win32::ERROR_ACCESS_DENIED;

    // An empty file is written as a new one.
    IniDocument doc = bytes.empty() ? IniDocument() : IniDocument::parse(bytes);
    // A null key is tested first, so `value` is ignored when a whole section goes.
    bool changed = !key ? doc.removeSection(section)
                 : !value ? doc.removeKey(section, *key)
                 : doc.setValue(section, *key, *value);
    // Deleting something from a missing file ends here and does not create it.
    if (!changed) return 0;
    return replaceWholeFile(file, doc.serialize(), exists ? std::optional<mode_t>(mode) : std::nullopt);
}

std::vector<std::u16string> sectionNames(const std::string& file) {
    auto doc = IniReadCache::instance().load(file);
    return doc ? doc->sectionNames() : std::vector<std::u16string>{};
}

std::vector<std::u16string> keyNames(const std::string& file, std::u16string_view section) {
    auto doc = IniReadCache::instance().load(file);
    return doc ? doc->keyNames(section) : std::vector<std::u16string>{};
}

} // namespace platform::ini
