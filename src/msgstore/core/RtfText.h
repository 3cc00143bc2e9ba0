#pragma once
// Plain text <-> RTF for message bodies: the RTF form we keep beside a plain-text body, and
// the plain text read back out of an RTF body.
#include <string>

namespace msgstore::rtf {

// An RTF document holding `text` (line ends become paragraphs).
std::string fromPlainText(std::u16string_view text);
// The text of an RTF document: destinations such as font and colour tables are skipped,
// paragraphs become CR LF, \'hh is read in the document's \ansicpg code page (1252 when it
// names none) and \uN as UTF-16.
std::u16string toPlainText(std::string_view rtf);

} // namespace msgstore::rtf
