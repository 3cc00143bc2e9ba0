/*
 * Escapes byte by byte, so a UTF-8 letter of two bytes comes out as two escapes.
 */
#include "wire/PrintableText.h"

#include <cstdio>

std::string printableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Backslash, x, two digits and the terminator.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
    }
    return out;
}
