/*
 * Turns code page bytes into UTF-8 and cuts quoted text to a length fit for messages. The compiler
 * builds one 256-entry table for each code page from the arrays below, and a TextDecoder only
 * points at one of them, so decoding is a lookup for each byte from 0x80 up. The excerpt functions
 * use no table: one walks UTF-8 by code point, the other counts raw bytes.
 */
#include "tools/pkdtool/text/TextEncoding.h"

#include <array>

#include "tools/pkdtool/text/Utf8.h"

namespace pkdtool {
namespace {

// The characters of bytes 0x80 to 0xFF, 0 for a byte the code page does not map; the bytes
// below 0x80 are ASCII in all three. Latin-1's byte n is U+00nn.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// The zeros hold the places of unmapped bytes, since the index is the byte less 0x80.
constexpr std::array<char16_t, 128> CP1252_HIGH = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Three bytes are enough because the table entries are 16-bit values and none is a surrogate. For
// example U+03B1 becomes CE B1, and U+20AC becomes E2 82 AC.
constexpr TextDecoder::Char utf8_of(char32_t c) {
    TextDecoder::Char u{};
    if (c < 0x80) {
        u.bytes[0] = static_cast<char>(c);
        u.size = 1;
    } else if (c < 0x800) {
        u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 2;
    } else {
        u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 3;
    }
    return u;
}

// The UTF-8 of every byte: a byte that the code page does not map is U+FFFD.
constexpr TextDecoder::Table make_table(CodePage cp) {
    TextDecoder::Table t{};
    for (std::size_t b = 0; b < 256; ++b) {
        char16_t c = static_cast<char16_t>(b);
        if (b >= 0x80 && cp != CodePage::Latin1)
            c = (cp == CodePage::Cp437 ? CP437_HIGH : CP1252_HIGH)[b - 0x80];
        // Zero marks an unmapped byte only from 0x80 up; byte 0 itself is a real character and
        // stays a single zero byte.
        t[b] = utf8_of(c == 0 && b != 0 ? char32_t{0xFFFD} : c);
    }
    return t;
}

constexpr TextDecoder::Table CP437 = make_table(CodePage::Cp437);
constexpr TextDecoder::Table LATIN1 = make_table(CodePage::Latin1);
constexpr TextDecoder::Table CP1252 = make_table(CodePage::Cp1252);

// The tables have static storage, so the pointer a decoder keeps to one stays valid, in copies of
// the decoder too.
const TextDecoder::Table& table_of(CodePage cp) {
    switch (cp) {
        case CodePage::Latin1:
            return LATIN1;
        case CodePage::Cp1252:
            return CP1252;
        case CodePage::Cp437:
            break;
    }
    return CP437;
}

}  // namespace

// The match is exact, so "CP437" gives nullopt. A name added here belongs in CODE_PAGE_NAMES as
// well.
std::optional<CodePage> code_page_named(std::string_view name) {
    if (name == "cp437") return CodePage::Cp437;
    if (name == "latin1") return CodePage::Latin1;
    if (name == "cp1252") return CodePage::Cp1252;
    return std::nullopt;
}

TextDecoder::TextDecoder(CodePage cp) : table_(&table_of(cp)) {}

void TextDecoder::append(std::string& out, std::string_view bytes) const {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t e = i;
        while (e < bytes.size() && static_cast<unsigned char>(bytes[e]) < 0x80) ++e;
        // A run of ASCII is the same in UTF-8 and is copied in one piece; the run is empty when
        // two high bytes stand together.
        out.append(bytes, i, e - i);
        if ((i = e) == bytes.size()) break;
        const Char& c = (*table_)[static_cast<unsigned char>(bytes[i++])];
        out.append(c.bytes.data(), c.size);
    }
}

// The caller must keep i below s.size(), since decode_utf8 reads s[i] unchecked.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    uint32_t c = 0;
    const std::size_t n = decode_utf8(s, i, c);
    // Moving on by one after a failure keeps a caller's loop advancing: a lone E2 82 at the end
    // gives U+FFFD twice.
    i += n == 0 ? 1 : n;
    return n == 0 ? 0xFFFD : c;
}

namespace {
constexpr std::size_t EXCERPT = 60;  // characters a message quotes
}  // namespace

std::string excerpt(std::string_view text) {
    constexpr std::size_t MAX = EXCERPT;
    std::string out;
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < MAX; ++shown) {
        const std::size_t at = i;
        const char32_t c = next_code_point(text, i);
        // A U+FFFD that took one byte is a decoding failure; one really present in the text takes
        // three bytes and is copied as it is.
        if (c < 0x20 || c == 0x7F || (c == 0xFFFD && i == at + 1))
            out.push_back('?');
        else
            out.append(text.substr(at, i - at));
    }
    // Text of exactly 60 characters has been used up here and gets no dots.
    if (i < text.size()) out += "...";
    return out;
}

// The result is still in the code page, and the dots are ASCII, so they decode unchanged. Control
// bytes are kept, unlike in excerpt.
std::string excerpt_bytes(std::string_view bytes) {
    if (bytes.size() <= EXCERPT) return std::string(bytes);
    return std::string(bytes.substr(0, EXCERPT)) + "...";
}

}  // namespace pkdtool
