/*
 * Writes and removes the current user's autostart desktop entry. Both take the location from
 * autoStartEntryPath(), so they reach the same file for the same name. Writing checks its input,
 * makes the folder, builds the whole text in memory with its escapes, and then puts it through a
 * pending file.
 */
#include "server/core/AutoStartEntry.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/fs/PendingFile.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

// A line break inside a value would end its line and let the rest be read as another key. Tab and
// DEL are refused as well.
bool hasControl(std::u16string_view text) {
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The program as one quoted argument of an Exec line: inside the quotes '"', '`', '$' and '\'
// take a backslash; then the value's own escape doubles every backslash, and '%' (a field code)
// is doubled.
std::u16string quotedProgram(std::u16string_view program) {
    // The order of the two passes matters, because the second must also double the backslashes the
    // first one added. A '$' becomes \$ and then \\$; a single backslash becomes two and then
    // four.
    std::u16string quoted = u"\"";
    for (char16_t c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    std::u16string value;
    for (char16_t c : quoted) {
        if (c == u'\\') value += u'\\';
        if (c == u'%') value += u'%';
        value += c;
    }
    return value;
}

// The program alone, as a string value (TryExec): only a backslash takes an escape.
std::u16string stringValue(std::u16string_view text) {
    std::u16string value;
    for (char16_t c : text) {
        if (c == u'\\') value += u'\\';
        value += c;
    }
    return value;
}

} // namespace

std::u16string autoStartEntryPath(std::u16string_view name) {
    std::string config = platform::configFolder();
    if (config.empty()) return {};
    return platform::path::join(platform::path::join(platform::fromUtf8(config), u"autostart"),
                                std::u16string(name) + u".desktop");
}

HRESULT writeAutoStartEntry(std::u16string_view name, std::u16string_view program, std::u16string_view arguments) {
    if (hasControl(program) || hasControl(arguments) || !platform::path::isPlainName(name)) return E_INVALIDARG;
    const std::u16string path = autoStartEntryPath(name);
    if (path.empty()) return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    if (int err = platform::createFolderTree(platform::toUtf8(platform::path::parent(path)), 0700))
        return platform::hresultFromErrno(err);

    std::u16string arguments16(arguments);
    // After the insertion the pair sits at i and i + 1, so the step of 2 passes both; a step of 1
    // would find the second '%' again and never end. "50%" becomes "50%%". The arguments get no
    // quoting here, so the caller passes them as the Exec line should hold them.
    for (std::size_t i = 0; (i = arguments16.find(u'%', i)) != std::u16string::npos; i += 2) arguments16.insert(i, 1, u'%');
    const std::string text = platform::toUtf8(u"[Desktop Entry]\nType=Application\nName=" + std::u16string(name) +
                                              u"\nExec=" + quotedProgram(program) +
                                              (arguments.empty() ? u"" : u" " + arguments16) +
                                              u"\nTryExec=" + stringValue(program) + u"\n");
    platform::fs::PendingFile file;
    // Each step runs only if the one before succeeded, so hr keeps the first failure and a text
    // whose write failed is not committed.
    HRESULT hr = file.create(path, true, 0600);
    if (SUCCEEDED(hr)) hr = file.write(text.data(), text.size());
    if (SUCCEEDED(hr)) hr = file.commit();
    return hr;
}

HRESULT removeAutoStartEntry(std::u16string_view name) {
    const std::u16string path = autoStartEntryPath(name);
    // Without a configuration folder there is no entry to remove, so this succeeds, while writing
    // reports a missing path in the same case.
    if (path.empty()) return S_OK;
    if (::unlink(platform::toUtf8(path).c_str()) != 0 && errno != ENOENT) return platform::hresultFromErrno(errno);
    return S_OK;
}
