/*
 * Turns the text of a user folder configuration into pairs of absolute path and icon name, line by
 * line. Each line is trimmed, split at its first '=', looked up in a fixed key table, unquoted and
 * then expanded against the home folder. A line that fails one of these steps is skipped alone, so
 * the entries around it still count.
 */
#include "dataio/icons/UserDirs.h"

#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace dataio::icons {

namespace {

struct Known {
    std::string_view key;
    const char16_t* icon;
};

constexpr Known kKnown[] = {
    {"XDG_DESKTOP_DIR", u"user-desktop"},         {"XDG_DOCUMENTS_DIR", u"folder-documents"},
    {"XDG_DOWNLOAD_DIR", u"folder-download"},     {"XDG_MUSIC_DIR", u"folder-music"},
    {"XDG_PICTURES_DIR", u"folder-pictures"},     {"XDG_PUBLICSHARE_DIR", u"folder-publicshare"},
    {"XDG_TEMPLATES_DIR", u"folder-templates"},   {"XDG_VIDEOS_DIR", u"folder-videos"},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The value as the shell would read it: quotes removed, backslash escapes resolved.
bool unquote(std::string_view v, std::string& out) {
    out.clear();
    bool quoted = !v.empty() && v.front() == '"';
    if (quoted) {
        // A lone quote is both first and last character; without the size test, v.size() - 2 would
        // wrap around.
        if (v.size() < 2 || v.back() != '"') return false;
        v = v.substr(1, v.size() - 2);
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The escaped character is taken literally, even a quote. A backslash at the very end has
        // nothing to escape and stays in the value.
        if (v[i] == '\\' && i + 1 < v.size()) {
            out += v[++i];
            continue;
        }
        if (v[i] == '"') return false;
        out += v[i];
    }
    return true;
}

} // namespace

std::vector<UserDir> parseUserDirs(std::string_view text, std::u16string_view home) {
    std::vector<UserDir> dirs;
    std::u16string homeTrimmed = platform::path::trimTrailing(home);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        // On a last line without a newline this moves pos past the size, which ends the loop.
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        const Known* known = nullptr;
        for (const Known& k : kKnown)
            if (k.key == key) known = &k;
        if (!known) continue;
        std::string value;
        if (!unquote(trim(line.substr(eq + 1)), value)) continue;
        std::u16string path;
        // The name must end after $HOME: "$HOME" and "$HOME/Music" match, while "$HOMEX/Music"
        // does not and, having no leading '/', is dropped.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (homeTrimmed.empty()) continue;
            path = platform::path::join(homeTrimmed, platform::fromUtf8(value.substr(5)));
        } else if (!value.empty() && value[0] == '/') {
            path = platform::fromUtf8(value);
        } else {
            continue;
        }
        path = platform::path::trimTrailing(path);
        // Both sides have lost their trailing separators, so a slash at the end does not hide the
        // match.
        if (path == homeTrimmed) continue;
        dirs.push_back(UserDir{path, known->icon});
    }
    return dirs;
}

} // namespace dataio::icons
