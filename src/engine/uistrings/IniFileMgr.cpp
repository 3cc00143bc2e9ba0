/*
 * Keeps the full path of one UI-string INI file and answers lookups from it, falling back on the
 * built-in English texts. Both initialize overloads end in finishInitialize, which stores the
 * name, has it made absolute and checks that the file exists. Reads build on readString: readText
 * and readFormat call it first and turn to builtInUiText when its result does not serve. The path,
 * program folder and language share one mutex. Accessors copy them out under it, so the file
 * itself is read without the lock. A folder or language set later has no effect on a path already
 * made absolute.
 */
#include "engine/uistrings/IniFileMgr.h"

#include <sys/stat.h>

#include "common/log/DebugLog.h"
#include "engine/uistrings/EnglishUiFile.h"
#include "platform/folders/InstallLayout.h"
#include "platform/ini/IniFile.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace {

// stat follows symbolic links, so a link to a regular file counts. A folder, or a path stat fails
// on, does not.
bool isFile(const std::u16string& path) {
    struct stat st {};
    return ::stat(platform::toUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CIniFileMgr::CIniFileMgr()
    : programFolder_(platform::fromUtf8(platform::installLayout().data)), language_(userUiLanguage()) {}

// The function-local static is built on the first call, and C++ makes that construction
// thread-safe.
CIniFileMgr* CIniFileMgr::getInstance() {
    static CIniFileMgr instance;
    return &instance;
}

// The name depends on the language held at this moment, so setLanguage must come before this call.
// Language 1031, for example, resolves to "UIStrings/DEU.ini".
HRESULT CIniFileMgr::initialize() {
    auto name = loadStringResource(IDS_UISTRING_FILE, language());
    if (!name) return LOG_FAILED(u" (CIniFileMgr::initialize)", E_FAIL);
    return finishInitialize(std::move(*name), u" (CIniFileMgr::initialize)");
}

HRESULT CIniFileMgr::initialize(std::u16string_view fileName) {
    return finishInitialize(std::u16string(fileName), u" (CIniFileMgr::initialize)");
}

HRESULT CIniFileMgr::finishInitialize(std::u16string name, const char16_t* method) {
    {
        // The inner scope releases the lock before makeFullPathFileName takes it again. std::mutex
        // is not recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = std::move(name);
    }
    HRESULT hr = makeFullPathFileName();
    if (FAILED(hr)) return hr;
    std::u16string full = path();
    if (!isFile(full)) {
        LOG_ERR(method, u"UI string file not found: %s", full);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CIniFileMgr::makeFullPathFileName() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A path that starts with the separator is already absolute and stays, which makes a second
    // call harmless.
    if (!path_.empty() && path_.front() == platform::path::kSep) return S_OK;
    if (programFolder_.empty()) return LOG_FAILED(u" (CIniFileMgr::makeFullPathFileName)", E_FAIL);
    path_ = platform::path::join(programFolder_, path_);
    return S_OK;
}

HRESULT CIniFileMgr::readString(std::u16string_view section, std::u16string_view key, std::u16string& text) const {
    auto value = platform::ini::readString(platform::toUtf8(path()), section, key);
    if (!value) {
        LOG_ERR(u" (CIniFileMgr::readString)", u"Missing UI string [%s] %s", section, key);
        return E_FAIL;
    }
    text = unescapeString(*value);
    return S_OK;
}

std::u16string CIniFileMgr::readText(std::u16string_view section, std::u16string_view key) const {
    std::u16string text;
    if (SUCCEEDED(readString(section, key, text))) return text;
    // Built-in texts are stored with their escapes, so they need the same unescaping as values
    // from the file.
    if (auto builtIn = builtInUiText(section, key)) return unescapeString(*builtIn);
    return std::u16string(key);
}

HRESULT CIniFileMgr::readFormat(std::u16string_view section, std::u16string_view key, std::string_view placeholders,
                                std::u16string& format) const {
    std::u16string text;
    // A translated text with other conversions than the caller passes arguments for would make
    // printf read wrong or absent arguments. The check runs on the unescaped text, which is
    // exactly what the caller will get.
    if (SUCCEEDED(readString(section, key, text)) && platform::hasPlaceholders(text, placeholders)) {
        format = std::move(text);
        return S_OK;
    }
    auto builtIn = builtInUiText(section, key);
    if (builtIn) {
        std::u16string english = unescapeString(*builtIn);
        if (platform::hasPlaceholders(english, placeholders)) {
            LOG_WRN(u" (CIniFileMgr::readFormat)", u"UI string [%s] %s replaced by the built-in text", section, key);
            format = std::move(english);
            return S_OK;
        }
    }
    return LOG_FAILED(u" (CIniFileMgr::readFormat)", E_FAIL);
}

// One pass from left to right, each recognised pair consumed whole. The three characters \\n
// therefore give a backslash and the letter n, not a line feed. A lone backslash at the end stays.
std::u16string CIniFileMgr::unescapeString(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            char16_t r = 0;
            switch (text[i + 1]) {
            case u'n': r = u'\n'; break;
            case u't': r = u'\t'; break;
            case u'v': r = u'\v'; break;
            case u'b': r = u'\b'; break;
            case u'r': r = u'\r'; break;
            case u'f': r = u'\f'; break;
            case u'a': r = u'\a'; break;
            case u'\\': r = u'\\'; break;
            default: break;
            }
            // Zero means no known escape. The backslash is then copied alone and the character
            // after it follows in the next round, so \q stays \q.
            if (r != 0) {
                out.push_back(r);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::u16string CIniFileMgr::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

LANGID CIniFileMgr::language() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return language_;
}

void CIniFileMgr::setLanguage(LANGID lang) {
    std::lock_guard<std::mutex> lock(mutex_);
    language_ = lang;
}

std::u16string CIniFileMgr::programFolder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return programFolder_;
}

void CIniFileMgr::setProgramFolder(std::u16string folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    programFolder_ = std::move(folder);
}
