#pragma once
// One INI file as its lines. Every line keeps its text and its line end, so a file written back
// differs from the one read only in the lines an edit touched. Sections and keys compare without
// regard to case; sections of the same name count as one, and the first of equal keys wins.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ini/IniCodec.h"

namespace platform::ini {

class IniDocument {
public:
    // An empty file as a new one is written: UTF-16LE with byte-order mark, CRLF line ends.
    IniDocument();
    static IniDocument parse(std::string_view bytes);
    std::string serialize() const;

    IniEncoding encoding() const { return text_.encoding; }

    // The value as it stands in the file (blanks around it removed), or null when missing.
    const std::u16string* find(std::u16string_view section, std::u16string_view key) const;
    std::vector<std::u16string> sectionNames() const;
    std::vector<std::u16string> keyNames(std::u16string_view section) const;

    // Each returns whether the document changed. A new key goes to the end of the first section
    // of its name; a new section to the end of the file.
    bool setValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool removeKey(std::u16string_view section, std::u16string_view key);
    bool removeSection(std::u16string_view section);

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        std::u16string text;
        std::u16string eol;
        Kind kind = Kind::Other;
        std::u16string name;   // section or key name, trimmed
        std::u16string value;  // key lines: the trimmed value
    };

    static Line makeLine(std::u16string text, std::u16string eol);
    void reindex();
    // The header lines of every section of that name, in file order.
    std::vector<std::size_t> headersOf(std::u16string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;
    void insertLine(std::size_t at, std::u16string text);

    IniText text_;  // encoding and tail; the text itself lives in lines_
    std::vector<Line> lines_;
    std::u16string newEol_ = u"\r\n";
    std::unordered_map<std::u16string, std::size_t> keyIndex_;  // folded "section]key" -> line
};

} // namespace platform::ini
