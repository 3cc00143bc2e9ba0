/*
 * Makes sure at start-up that the UI-string reader has a file to read. initUIStringTable tries
 * candidates in order: the file the caller named, the file of the UI language, that same file
 * after resToFile has written it, and last the English file. Both functions work on the
 * CIniFileMgr singleton, so its program folder and language must be set beforehand, and its path
 * ends up at the last candidate tried.
 */
#include "engine/uistrings/UiStartup.h"

#include <cerrno>
#include <sys/stat.h>

#include "common/archive/ArchiveException.h"
#include "common/archive/AtomicArchiveFile.h"
#include "common/log/DebugLog.h"
#include "engine/uistrings/EnglishUiFile.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/StringTable.h"
#include "platform/error/Win32Error.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

// The content is English whatever name is asked for, so a "UIStrings/DEU.ini" written here holds
// English texts.
HRESULT resToFile(std::u16string_view relativePath) {
    std::u16string folder = CIniFileMgr::getInstance()->programFolder();
    if (folder.empty()) return LOG_FAILED(u" (resToFile)", E_FAIL);
    std::u16string target = platform::path::join(folder, relativePath);
    std::string parent = platform::toUtf8(platform::path::parent(target));
    struct stat st {};
    // mkdir makes one level only, so the program folder itself must exist already. The && order
    // ensures that errno, when read below, comes from mkdir.
    if (::stat(parent.c_str(), &st) != 0 && ::mkdir(parent.c_str(), 0755) != 0) {
        return LOG_FAILED(u" (resToFile)", platform::hresultFromErrnoAt(errno, parent));
    }

    CAtomicArchiveFile file;
    RETURN_IF_FAILED(u" (resToFile)", file.open(target));
    try {
        auto bytes = englishUiFile();
        file.write(bytes.data(), bytes.size());
        file.commit();
    } catch (const CArchiveException& e) {
        return LOG_FAILED(u" (resToFile)", e.hresult());
    }
    return S_OK;
}

HRESULT initUIStringTable(bool languageGiven, std::u16string_view fileName,
                          const std::function<void(const std::u16string&)>& showFailure) {
    CIniFileMgr* mgr = CIniFileMgr::getInstance();
    if (languageGiven) {
        if (SUCCEEDED(mgr->initialize(fileName))) return S_OK;
        // A language without its file still gets readable texts: those of the UI language.
        LOG_WRN(u" (initUIStringTable)", u"No UI string file %s, using the default one", fileName);
    }
    if (SUCCEEDED(mgr->initialize())) return S_OK;

    // Built from the same resource and language as the name inside initialize(), so the file
    // written is the one the next initialize() looks for.
    std::u16string relative = loadStringResource(IDS_UISTRING_FILE, mgr->language()).value_or(u"");
    HRESULT hr = resToFile(relative);
    if (SUCCEEDED(hr)) hr = mgr->initialize();
    if (SUCCEEDED(hr)) return S_OK;
    // An installed program's data folder is not the user's to write: a language it has no file
    // for reads the English file installed with it.
    auto english = loadStringResource(IDS_UISTRING_FILE, kLangEnglishUS);
    // The comparison skips a pointless retry when the UI language already resolves to the English
    // file. On success the reader's path is the English file while its language stays unchanged.
    if (english && *english != relative && SUCCEEDED(mgr->initialize(*english))) return S_OK;

    // The log gets the actual cause, from resToFile or the second initialize(), while the caller
    // sees only E_FAIL.
    LOG_FAILED(u" (initUIStringTable)", hr);
    if (showFailure) showFailure(loadStringResource(IDS_UISTRING_FAILED, mgr->language()).value_or(u""));
    return E_FAIL;
}
