/*
 * Finds the mail home and reads or changes the list of profiles kept there as text. Readers load
 * the profiles file without a lock and rely on the rename in rewriteUnderLock to see a whole file.
 * Writers go through updateProfiles, which creates the folders, then reads, changes and rebuilds
 * the text while the lock is held.
 */
#include "msgstore/api/MailHome.h"
#include "msgstore/api/LockedRewrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/text/Utf.h"

namespace msgstore {

std::string mailHome() {
    // A relative or empty value is ignored and the default applies. Trailing slashes are cut, so
    // "/srv/mail//" gives "/srv/mail", while "/" stays as it is.
    if (const char* env = std::getenv("DUVA_MAIL_HOME"); env && env[0] == '/') {
        std::string s(env);
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    std::string base = platform::localAppDataFolder();
    return base.empty() ? std::string() : base + "/DuvaMsgStore";
}

bool isValidProfileName(std::u16string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == u'.') return false;
    // Refusing surrogates keeps each character to one UTF-16 unit, so size() above really counts
    // characters.
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || (c >= 0xD800 && c <= 0xDFFF)) return false;
    return true;
}

std::string profileDbPath(std::u16string_view name) {
    return mailHome() + "/databases/" + platform::toUtf8(name) + ".db";
}

namespace {

std::string profilesFile() { return mailHome() + "/profiles"; }

ProfileList parse(const std::string& text) {
    ProfileList list;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::u16string value = platform::fromUtf8(line.substr(eq + 1));
        // Lines skipped here also vanish from the file at the next update, which writes the text
        // from the list alone.
        if (!isValidProfileName(value)) continue;
        // Repeated profile lines are kept as duplicates; of several default lines the last one
        // wins.
        if (key == "profile") list.names.push_back(value);
        else if (key == "default") list.defaultName = value;
    }
    return list;
}

} // namespace

ProfileList readProfiles() {
    std::ifstream f(profilesFile(), std::ios::binary);
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return parse(ss.str());
}

HRESULT updateProfiles(const std::function<HRESULT(ProfileList&)>& change) {
    std::string home = mailHome();
    if (home.empty()) return E_FAIL;
    // This must come before the lock is taken: O_CREAT makes the lock file but not its parent
    // folders.
    if (int err = platform::createFolderTree(home + "/databases", 0700)) return platform::hresultFromErrno(err);
    return rewriteUnderLock(home + "/profiles.lock", profilesFile(), [&](std::string& text) -> HRESULT {
        // Reading again under the lock keeps a change just made by another process from being
        // overwritten.
        ProfileList list = readProfiles();
        HRESULT hr = change(list);
        if (FAILED(hr)) return hr;
        text = "# Mail profiles of the message-store service\n";
        if (!list.defaultName.empty()) text += "default=" + platform::toUtf8(list.defaultName) + "\n";
        for (const auto& n : list.names) text += "profile=" + platform::toUtf8(n) + "\n";
        return S_OK;
    });
}

} // namespace msgstore
