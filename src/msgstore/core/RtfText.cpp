#include "msgstore/core/RtfText.h"

#include <cstdlib>
#include <vector>

#include "msgstore/core/CodePage.h"

namespace msgstore::rtf {

using mapi::ULONG;

namespace {

// Windows-1252 code points of the bytes 0x80..0x9F (0 where the code page has none).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the Windows-1252 byte of c, or -1 when it has none. The 0 entries of the table cannot
// match, because c is at least 0x80 once the loop is reached. U+20AC sits at index 0 and gives
// 0x80.
int toCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

const char* kHex = "0123456789abcdef";

// Destinations whose text is not body text.
bool skippedDestination(const std::string& word) {
    static const char* const kSkip[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                        "headerl", "headerr", "footerl", "footerr", "object", "listtable",
                                        "listoverridetable", "rsidtbl", "xmlnstbl", "generator", "themedata",
                                        "datastore", "latentstyles", "filetbl", "revtbl", "fldinst"};
    for (const char* s : kSkip)
        if (word == s) return true;
    return false;
}

} // namespace

std::string fromPlainText(std::u16string_view text) {
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
        "\\uc1\\pard\\plain\\f0\\fs20 ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r') {
            // Takes CR LF as one line end, so it gives one \par and not two.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += "\\par\r\n";
        } else if (c == u'\n') {
            out += "\\par\r\n";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (int b = toCp1252(c); b >= 0x80) {
            out += "\\'";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += "\\u";
            out += std::to_string(static_cast<int>(static_cast<std::int16_t>(c)));
            out += '?';
        }
    }
    out += "}";
    return out;
}

std::u16string toPlainText(std::string_view rtf) {
    struct Group {
        bool skip;
        int uc;
    };
    // The bottom entry stands for text outside any group and is never popped, so stack.back()
    // stays valid even with surplus closing braces.
    std::vector<Group> stack{{false, 1}};
    std::u16string out;
    int pendingSkip = 0;  // characters to drop after \uN
    std::size_t i = 0, n = rtf.size();
    bool groupStart = false;
    ULONG codePage = 1252;  // \ansicpgN
    std::string bytes;      // a run of \'hh bytes, decoded together (double-byte code pages)
    auto flush = [&] {
        if (bytes.empty()) return;
        out += decodeCodePage(bytes, codePage);
        bytes.clear();
    };
    auto emit = [&](char16_t c) {
        if (stack.back().skip) return;
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        // Bytes gathered earlier come before c in the document, so they are decoded first.
        flush();
        out.push_back(c);
    };
    while (i < n) {
        char c = rtf[i];
        if (c == '{') {
            if (stack.size() > 1000) return out;  // unreasonably deep
            // A new group inherits skip and uc from its parent, so whatever is nested in a skipped
            // destination is skipped as well.
            stack.push_back(stack.back());
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (stack.size() > 1) stack.pop_back();
            groupStart = false;
            ++i;
            continue;
        }
        // Raw line breaks are not text in RTF. groupStart is kept, so a destination word may still
        // follow on the next line.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            groupStart = false;
            // The cast stops sign extension where char is signed: byte 0xE9 gives U+00E9, not
            // U+FFE9.
            emit(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= n) break;
        char d = rtf[i + 1];
        if (d == '\\' || d == '{' || d == '}') {
            emit(static_cast<unsigned char>(d));
            i += 2;
            groupStart = false;
            continue;
        }
        if (d == '*') {
            // RTF marks destinations that a reader may ignore this way; here the whole group is
            // dropped, whatever word follows.
            if (groupStart) stack.back().skip = true;
            i += 2;
            continue;
        }
        if (d == '\'') {
            auto hexval = [](char h) {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            int hi = i + 2 < n ? hexval(rtf[i + 2]) : -1;
            int lo = i + 3 < n ? hexval(rtf[i + 3]) : -1;
            if (hi >= 0 && lo >= 0 && !stack.back().skip) {
                if (pendingSkip > 0) --pendingSkip;
                else bytes.push_back(static_cast<char>(hi * 16 + lo));
            }
            i += 4;
            groupStart = false;
            continue;
        }
        if (d == '~') {
            emit(0xA0);
            i += 2;
            continue;
        }
        if (d == '-' || d == '_') {
            if (d == '_') emit(u'-');
            i += 2;
            continue;
        }
        if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z'))) {
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        std::string word;
        while (j < n && ((rtf[j] >= 'a' && rtf[j] <= 'z') || (rtf[j] >= 'A' && rtf[j] <= 'Z')) && word.size() < 32)
            word += rtf[j++];
        bool hasParam = false;
        long param = 0;
        if (j < n && (rtf[j] == '-' || (rtf[j] >= '0' && rtf[j] <= '9'))) {
            std::size_t k = j;
            if (rtf[k] == '-') ++k;
            while (k < n && rtf[k] >= '0' && rtf[k] <= '9' && k - j < 10) ++k;
            param = std::strtol(std::string(rtf.substr(j, k - j)).c_str(), nullptr, 10);
            hasParam = true;
            j = k;
        }
        // One space belongs to the control word as its delimiter; a second one is text.
        if (j < n && rtf[j] == ' ') ++j;
        i = j;
        bool wasGroupStart = groupStart;
        groupStart = false;
        if (wasGroupStart && skippedDestination(word)) {
            stack.back().skip = true;
            continue;
        }
        if (word == "ansicpg" && hasParam && param > 0 && knownCodePage(static_cast<ULONG>(param))) {
            // Bytes gathered so far belong to the old code page, so they are decoded before the
            // switch.
            flush();
            codePage = static_cast<ULONG>(param);
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emit(u'\r');
            emit(u'\n');
        } else if (word == "tab") {
            emit(u'\t');
        } else if (word == "uc" && hasParam) {
            stack.back().uc = static_cast<int>(param);
        } else if (word == "u" && hasParam) {
            // Undoes the signed form: -248 + 65536 = 65288, U+FF08. The count is set after emit,
            // which would otherwise drop this very character as its own fallback.
            emit(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            pendingSkip = stack.back().uc;
        } else if (word == "emdash") {
            emit(0x2014);
        } else if (word == "endash") {
            emit(0x2013);
        } else if (word == "bullet") {
            emit(0x2022);
        } else if (word == "lquote") {
            emit(0x2018);
        } else if (word == "rquote") {
            emit(0x2019);
        } else if (word == "ldblquote") {
            emit(0x201C);
        } else if (word == "rdblquote") {
            emit(0x201D);
        }
    }
    flush();
    return out;
}

} // namespace msgstore::rtf
