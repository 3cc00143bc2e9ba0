/*
 * Keeps a list of installed components in a text file in the mail home folder and answers which
 * file provides a component and what version it has. Lookups read the list afresh on each call, so
 * a new registration is seen without a restart. Registration rewrites the whole list under a lock
 * file. Both lookups return strings by the same convention: a call without a buffer gives the
 * length, a second call with a buffer gives the text.
 */
#include "msgstore/api/Components.h"
#include "msgstore/api/LockedRewrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "msgstore/api/MailHome.h"
#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/text/Utf.h"

namespace msgstore {
namespace {

struct Entry {
    std::u16string category, qualifier, path, version;
};

std::string componentsFile() { return mailHome() + "/components"; }

// A missing file counts as an empty list, so lookups work before anything has been registered.
std::vector<Entry> readEntries() {
    std::vector<Entry> out;
    std::ifstream f(componentsFile(), std::ios::binary);
    if (!f) return out;
    std::string line;
    while (std::getline(f, line)) {
        // Accepts files with CRLF line ends; otherwise the version would end in a carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) fields.push_back(field);
        // A line that does not split into four fields is passed over without an error.
        if (fields.size() != 4) continue;
        out.push_back({platform::fromUtf8(fields[0]), platform::fromUtf8(fields[1]), platform::fromUtf8(fields[2]),
                       platform::fromUtf8(fields[3])});
    }
    return out;
}

// Copies a string out, with lengths in char16_t units. On input *cch is the buffer size including
// the terminator, on output the length without it. For a 10-character path a size of 10 gives
// ERROR_MORE_DATA and sets 10; a size of 11 fits, writes the text and the zero, and also sets 10.
// Callers therefore add one to the reported length.
std::uint32_t answer(const std::u16string& value, char16_t* buf, std::uint32_t* cch) {
    // With neither buffer nor length the call only tests whether the entry exists.
    if (!cch) return buf ? win32::ERROR_INVALID_PARAMETER : win32::ERROR_SUCCESS;
    std::uint32_t need = static_cast<std::uint32_t>(value.size());
    if (!buf) {
        *cch = need;
        return win32::ERROR_SUCCESS;
    }
    if (*cch <= need) {
        *cch = need;
        return win32::ERROR_MORE_DATA;
    }
    value.copy(buf, need);
    buf[need] = 0;
    *cch = need;
    return win32::ERROR_SUCCESS;
}

// stat follows symbolic links, so a link to a regular file is accepted; a path that cannot be
// examined is not.
bool isRegularFile(const std::u16string& path) {
    struct stat st {};
    return ::stat(platform::toUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The first entry that matches category and qualifier, ignoring case, decides. If its file is gone
// the answer is ERROR_FILE_NOT_FOUND and no later entry is tried.
std::uint32_t provideQualifiedComponent(std::u16string_view category, std::u16string_view qualifier,
                                        std::int32_t installMode, char16_t* pathBuf, std::uint32_t* cchPath) {
    if (installMode != INSTALLMODE_DEFAULT && installMode != INSTALLMODE_EXISTING)
        return win32::ERROR_INVALID_PARAMETER;
    // Separates the two failures at the end: a known category without this qualifier, and a
    // category not listed at all.
    bool categoryKnown = false;
    for (const Entry& e : readEntries()) {
        if (!platform::equalsNoCase(e.category, category)) continue;
        categoryKnown = true;
        if (!platform::equalsNoCase(e.qualifier, qualifier)) continue;
        if (!isRegularFile(e.path)) return win32::ERROR_FILE_NOT_FOUND;
        return answer(e.path, pathBuf, cchPath);
    }
    return categoryKnown ? ERROR_INDEX_ABSENT : ERROR_UNKNOWN_COMPONENT;
}

// The version comes from the list, not from the file's contents. The path must match the listed
// one exactly, case included.
std::uint32_t getFileVersion(std::u16string_view path, char16_t* versionBuf, std::uint32_t* cchVersion) {
    std::u16string p(path);
    if (!isRegularFile(p)) return win32::ERROR_FILE_NOT_FOUND;
    for (const Entry& e : readEntries())
        if (e.path == p && !e.version.empty()) return answer(e.version, versionBuf, cchVersion);
    return ERROR_FILE_INVALID;
}

// Adds a component or replaces the one with the same category and qualifier; the new entry goes to
// the end of the list.
HRESULT registerComponent(std::u16string_view category, std::u16string_view qualifier, std::u16string_view path,
                          std::u16string_view version) {
    // Tabs and line breaks separate fields and entries in the file, so a value containing one
    // would corrupt the list.
    for (std::u16string_view s : {category, qualifier, path, version})
        for (char16_t c : s)
            if (c == u'\t' || c == u'\n' || c == u'\r') return E_INVALIDARG;
    std::string home = mailHome();
    if (home.empty()) return E_FAIL;
    // The folder has to exist before the lock file can be created in it; 0700 limits it to the
    // owner.
    if (int err = platform::createFolderTree(home, 0700)) return platform::hresultFromErrno(err);
    return rewriteUnderLock(home + "/components.lock", componentsFile(), [&](std::string& text) -> HRESULT {
        text = "# Installed components: category, qualifier, path, version (tab-separated)\n";
        // The old entries are read inside the callback, under the lock, so a registration just
        // made by another process is carried over. Only parsed entries are written back: comments
        // and malformed lines are dropped.
        for (const Entry& e : readEntries())
            if (!(platform::equalsNoCase(e.category, category) && platform::equalsNoCase(e.qualifier, qualifier)))
                text += platform::toUtf8(e.category) + "\t" + platform::toUtf8(e.qualifier) + "\t" +
                        platform::toUtf8(e.path) + "\t" + platform::toUtf8(e.version) + "\n";
        text += platform::toUtf8(category) + "\t" + platform::toUtf8(qualifier) + "\t" + platform::toUtf8(path) +
                "\t" + platform::toUtf8(version) + "\n";
        return S_OK;
    });
}

} // namespace msgstore
