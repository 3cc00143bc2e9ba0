/*
 * Holds an INI file as a list of lines with their raw text and line ends, so that lines not edited
 * are written back as they were. Lookups go through an index from section and key to a line
 * number. As the index holds positions, an edit that adds or removes lines must end with reindex.
 * Parsing and editing build their lines with the same makeLine, so both follow the same rules.
 */
#include "platform/ini/IniDocument.h"

#include <unordered_set>

#include "platform/text/Utf.h"

namespace platform::ini {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A parsed section name ends at the first ']', so ']' cannot be part of one and separates the
// two names in the index.
std::u16string indexKey(std::u16string_view section, std::u16string_view key) {
    // Both parts are case-folded, so Path in [Main] and PATH in [MAIN] share one entry.
    std::u16string k = foldCase(section);
    k += u']';
    k += foldCase(key);
    return k;
}

} // namespace

IniDocument::IniDocument() = default;

// The first character that is not blank decides the kind, before any '=' is looked for: ";a=b" is
// a comment and "[a=b]" a section. A line that fits no case keeps the default kind and its text.
IniDocument::Line IniDocument::makeLine(std::u16string text, std::u16string eol) {
    Line line;
    std::u16string_view t = trim(text);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t.front() == u';') {
        line.kind = Kind::Comment;
    } else if (t.front() == u'[') {
        line.kind = Kind::Section;
        std::u16string_view inner = t.substr(1);
        // Without a ']' the name runs to the end of the line, so "[abc" is the section abc. What
        // follows a ']' is not part of the name.
        line.name = trim(inner.substr(0, inner.find(u']')));
    } else if (auto eq = t.find(u'='); eq != std::u16string_view::npos) {
        // The first '=' divides the line: "a = b=c" gives the key "a" and the value "b=c".
        line.kind = Kind::Key;
        line.name = trim(t.substr(0, eq));
        line.value = trim(t.substr(eq + 1));
    }
    // `t` is a view of `text`, so the text may be moved away only after name and value have been
    // copied out of it.
    line.text = std::move(text);
    line.eol = std::move(eol);
    return line;
}

IniDocument IniDocument::parse(std::string_view bytes) {
    IniDocument doc;
    doc.text_ = decodeIni(bytes);
    // From here on the text lives in the lines; text_ keeps only the encoding and the odd last
    // byte for serialize.
    std::u16string all = std::move(doc.text_.text);
    doc.text_.text.clear();
    bool eolSeen = false;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t lf = all.find(u'\n', pos);
        std::size_t end = lf == std::u16string::npos ? all.size() : lf;
        std::size_t textEnd = end;
        std::u16string eol;
        if (lf != std::u16string::npos) {
            eol = u"\n";
            // A '\r' belongs to the line end only right before '\n'; elsewhere it stays in the
            // line's text. The test against `pos` keeps an empty line from looking at the line
            // before it.
            if (end > pos && all[end - 1] == u'\r') {
                --textEnd;
                eol = u"\r\n";
            }
            // The first line end found is the one given to lines added later.
            if (!eolSeen) {
                doc.newEol_ = eol;
                eolSeen = true;
            }
        }
        doc.lines_.push_back(makeLine(all.substr(pos, textEnd - pos), std::move(eol)));
        pos = lf == std::u16string::npos ? all.size() : lf + 1;
    }
    doc.reindex();
    return doc;
}

std::string IniDocument::serialize() const {
    IniText out;
    out.encoding = text_.encoding;
    out.tail = text_.tail;
    for (const auto& line : lines_) {
        out.text += line.text;
        out.text += line.eol;
    }
    return encodeIni(out);
}

// try_emplace keeps the first of several equal keys, even when they stand in separate sections of
// the same name. Keys above the first section header are left out, so find does not see them.
void IniDocument::reindex() {
    keyIndex_.clear();
    const Line* section = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Section) section = &line;
        else if (line.kind == Kind::Key && section) keyIndex_.try_emplace(indexKey(section->name, line.name), i);
    }
}

// The pointer leads into lines_ and holds only until the next edit. A key with an empty value
// gives an empty string, not null.
const std::u16string* IniDocument::find(std::u16string_view section, std::u16string_view key) const {
    auto it = keyIndex_.find(indexKey(section, key));
    return it == keyIndex_.end() ? nullptr : &lines_[it->second].value;
}

std::vector<std::u16string> IniDocument::sectionNames() const {
    std::vector<std::u16string> out;
    std::unordered_set<std::u16string> seen;
    for (const auto& line : lines_)
        if (line.kind == Kind::Section && seen.insert(foldCase(line.name)).second) out.push_back(line.name);
    return out;
}

// Gathers the keys of all sections with this name, in file order, each once and in its first
// spelling.
std::vector<std::u16string> IniDocument::keyNames(std::u16string_view section) const {
    std::vector<std::u16string> out;
    std::unordered_set<std::u16string> seen;
    for (std::size_t h : headersOf(section))
        for (std::size_t i = h + 1, end = sectionEnd(h); i < end; ++i)
            if (lines_[i].kind == Kind::Key && seen.insert(foldCase(lines_[i].name)).second)
                out.push_back(lines_[i].name);
    return out;
}

std::vector<std::size_t> IniDocument::headersOf(std::u16string_view section) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && equalsNoCase(lines_[i].name, section)) out.push_back(i);
    return out;
}

// One past the section's last line: the next header, or lines_.size() for the last section.
std::size_t IniDocument::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

// Leaves the index outdated, so the caller has to reindex after its last insertion.
void IniDocument::insertLine(std::size_t at, std::u16string text) {
    // The line before a new one must end, even when the file's last line had no line end.
    if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = newEol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), makeLine(std::move(text), newEol_));
}

bool IniDocument::setValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    auto it = keyIndex_.find(indexKey(section, key));
    if (it != keyIndex_.end()) {
        Line& line = lines_[it->second];
        // False tells the caller that nothing changed.
        if (line.value == value) return false;
        // The line is written anew without blanks around the '=', so "a = 1" set to 2 becomes
        // "a=2". Its line end is kept.
        std::u16string text = line.name;
        text += u'=';
        text += value;
        line = makeLine(std::move(text), std::move(line.eol));
        reindex();
        return true;
    }
    std::u16string entry(key);
    entry += u'=';
    entry += value;
    auto headers = headersOf(section);
    if (!headers.empty()) {
        // At the end of the section's content, before the blank lines that set it off.
        std::size_t at = headers.front() + 1;
        for (std::size_t i = at, end = sectionEnd(headers.front()); i < end; ++i)
            if (lines_[i].kind != Kind::Blank) at = i + 1;
        insertLine(at, std::move(entry));
    } else {
        std::u16string header = u"[";
        header += section;
        header += u']';
        insertLine(lines_.size(), std::move(header));
        insertLine(lines_.size(), std::move(entry));
    }
    reindex();
    return true;
}

bool IniDocument::removeKey(std::u16string_view section, std::u16string_view key) {
    bool changed = false;
    auto headers = headersOf(section);
    // Runs from the end backwards, so an erased line does not shift the positions still to be
    // visited. Duplicates go as well; otherwise the next one would turn up in find after the
    // reindex.
    for (auto h = headers.rbegin(); h != headers.rend(); ++h) {
        for (std::size_t i = sectionEnd(*h); i-- > *h + 1;) {
            if (lines_[i].kind == Kind::Key && equalsNoCase(lines_[i].name, key)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    if (changed) reindex();
    return changed;
}

bool IniDocument::removeSection(std::u16string_view section) {
    auto headers = headersOf(section);
    // The last section goes first, which keeps the earlier header positions right. Comments and
    // blank lines up to the next header go with it.
    for (auto h = headers.rbegin(); h != headers.rend(); ++h)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*h),
                     lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(*h)));
    if (!headers.empty()) reindex();
    return !headers.empty();
}

} // namespace platform::ini
