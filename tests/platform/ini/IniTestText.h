/*
 * Turns test text into the raw bytes of an INI file and moves such bytes to and from disk. A test
 * picks an entry of `kForms`, passes its form and line-end flag to `encodeAs` and hands the result
 * to `writeFile`; `fileBytes` reads a file back undecoded, so byte order marks can be checked.
 */
#pragma once
// Builds INI file bytes in each of the forms the reader accepts, independently of the module.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace initest {

enum class Form { Utf16Le, Utf8Bom, Utf8, Latin1 };

struct FormCase {
    const char* name;
    Form form;
    bool crlf;
};

inline const FormCase kForms[] = {
    {"UTF-16LE, CRLF", Form::Utf16Le, true},
    {"UTF-16LE, LF", Form::Utf16Le, false},
    {"UTF-8 with BOM, CRLF", Form::Utf8Bom, true},
    {"UTF-8, LF", Form::Utf8, false},
    {"UTF-8, CRLF", Form::Utf8, true},
    {"Latin-1, CRLF", Form::Latin1, true},
    {"Latin-1, LF", Form::Latin1, false},
};

// `text` uses "\n" for line ends; crlf turns each into "\r\n".
inline std::string encodeAs(Form form, std::u16string_view text, bool crlf) {
    std::u16string t;
    for (char16_t c : text) {
        // Done before encoding, so that in UTF-16 the added carriage return also takes two bytes.
        if (c == u'\n' && crlf) t += u'\r';
        t += c;
    }
    std::string out;
    switch (form) {
    case Form::Utf16Le:
        out = "\xFF\xFE";
        for (char16_t c : t) {
            // Low byte first: U+00FC is written as FC 00. Bytes are appended singly because a zero
            // byte would end a C string.
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        break;
    case Form::Utf8Bom: out = "\xEF\xBB\xBF" + platform::toUtf8(t); break;
    case Form::Utf8: out = platform::toUtf8(t); break;
    case Form::Latin1:
        // Characters above U+00FF have no Latin-1 byte and turn into question marks, so text for
        // this form should stay below that.
        for (char16_t c : t) out += static_cast<char>(c <= 0xFF ? c : u'?');
        break;
    }
    return out;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    testenv::writeBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

inline std::string fileBytes(const std::string& path) {
    auto b = testenv::readBytes(path);
    return std::string(b.begin(), b.end());
}

} // namespace initest
