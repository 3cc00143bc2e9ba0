// Build step: turns the UTF-8 source of the built-in English UI-string file into the bytes the
// program carries and writes out (UTF-16LE with byte-order mark, CR LF line ends) as a C++
// array, and with a third argument as the file itself too (what the package installs).
// Usage: EmbedUiFile <source.ini> <output.cpp> [<output.ini>]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool decodeUtf8(const std::string& in, std::u32string& out, std::size_t& badAt) {
    for (std::size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > in.size()) {
            badAt = i;
            return false;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            if ((cc >> 6) != 2) {
                badAt = i;
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t minFor[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            badAt = i;
            return false;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return true;
}

void put16(std::vector<std::uint8_t>& b, unsigned u) {
    b.push_back(static_cast<std::uint8_t>(u & 0xFF));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: EmbedUiFile <source.ini> <output.cpp> [<output.ini>]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "EmbedUiFile: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u32string text;
    std::size_t badAt = 0;
    if (!decodeUtf8(src, text, badAt)) {
        std::fprintf(stderr, "EmbedUiFile: %s is not UTF-8 at byte %zu\n", argv[1], badAt);
        return 1;
    }

    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (char32_t cp : text) {
        if (cp == U'\r') {
            std::fprintf(stderr, "EmbedUiFile: %s must use LF line ends\n", argv[1]);
            return 1;
        }
        if (cp == U'\n') put16(bytes, u'\r');
        if (cp >= 0x10000) {
            put16(bytes, 0xD800 + ((cp - 0x10000) >> 10));
            put16(bytes, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put16(bytes, cp);
        }
    }

    if (argc == 4) {
        std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file.good()) {
            std::fprintf(stderr, "EmbedUiFile: cannot write %s\n", argv[3]);
            return 1;
        }
    }

    std::ostringstream out;
    out << "// Generated from the built-in English UI-string file. Do not edit.\n"
        << "#include <cstddef>\n#include <cstdint>\n\n"
        << "extern const std::uint8_t kEnglishUiFileBytes[];\n"
        << "extern const std::size_t kEnglishUiFileSize;\n\n"
        << "const std::uint8_t kEnglishUiFileBytes[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
    }
    out << "\n};\nconst std::size_t kEnglishUiFileSize = " << bytes.size() << ";\n";

    // Leave an unchanged output alone, so nothing that depends on it rebuilds.
    std::string generated = out.str();
    std::ifstream old(argv[2], std::ios::binary);
    if (old) {
        std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (previous == generated) return 0;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << generated;
    return o.good() ? 0 : 1;
}
