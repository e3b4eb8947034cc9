// The code pages of run files and plot files read as UTF-8, and UTF-8 read back code point
// by code point.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pkdtool/figure/TextWidths.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace {

using pkdtool::CodePage;
using pkdtool::TextDecoder;

TEST(TextDecoder, EachCodePageGivesItsCharacters) {
    struct Case {
        CodePage cp;
        std::string bytes, utf8;
    };
    const std::string fffd(pkdtool::REPLACEMENT);
    const Case cases[] = {
        // α-PINENE, µg/m3, °C; 0x81 is ü in code page 437.
        {CodePage::Cp437,
         "\xE0-PINENE \xE6g/m3 \xF8"
         "C \x81",
         "α-PINENE µg/m3 °C ü"},
        {CodePage::Latin1, "\xE0\xE6\xF8 \xA0\xFF", "àæø \u00A0ÿ"},
        // The euro sign and quotes; 0x81 and 0x8D are not mapped.
        {CodePage::Cp1252, "\xE0\xE6\xF8 \x80\x96 \x81\x8D", "àæø €– " + fffd + fffd},
        // ASCII and control bytes stand for themselves.
        {CodePage::Cp437, std::string("a\0\x01\tz", 5), std::string("a\0\x01\tz", 5)},
        {CodePage::Cp1252, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(TextDecoder(c.cp).utf8(c.bytes), c.utf8);
    }
    // Every byte of every code page gives exactly one code point.
    for (CodePage cp : {CodePage::Cp437, CodePage::Latin1, CodePage::Cp1252}) {
        const TextDecoder d(cp);
        for (int b = 0; b < 256; ++b) {
            const std::string u = d.utf8(std::string(1, static_cast<char>(b)));
            std::size_t i = 0;
            const char32_t c = pkdtool::next_code_point(u, i);
            EXPECT_EQ(i, u.size()) << b;
            EXPECT_EQ(c < 0x80, b < 0x80) << b;
        }
    }
}

// The built-in tables against the C library's converters, byte by byte: a byte the
// converter refuses is U+FFFD.
TEST(TextDecoder, EachByteAsTheCLibraryConvertsIt) {
    const std::string fffd(pkdtool::REPLACEMENT);
    const std::pair<CodePage, const char*> pages[] = {{CodePage::Cp437, "IBM437"},
                                                      {CodePage::Latin1, "ISO-8859-1"},
                                                      {CodePage::Cp1252, "CP1252"}};
    for (const auto& [cp, name] : pages) {
        SCOPED_TRACE(name);
        iconv_t cd = iconv_open("UTF-8", name);
        if (reinterpret_cast<std::uintptr_t>(cd) == ~std::uintptr_t{0}) {
            ADD_FAILURE() << "the C library has no converter";
            continue;
        }
        const TextDecoder d(cp);
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[8];
            char* ip = &in;
            char* op = out;
            std::size_t il = 1, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
            const std::string want = ok ? std::string(out, op) : fffd;
            EXPECT_EQ(d.utf8(std::string(1, in)), want) << b;
        }
        iconv_close(cd);
    }
}

TEST(TextDecoder, EncodingNames) {
    EXPECT_EQ(pkdtool::code_page_named("cp437"), CodePage::Cp437);
    EXPECT_EQ(pkdtool::code_page_named("latin1"), CodePage::Latin1);
    EXPECT_EQ(pkdtool::code_page_named("cp1252"), CodePage::Cp1252);
    EXPECT_EQ(pkdtool::code_page_named("utf8"), std::nullopt);
    EXPECT_EQ(pkdtool::code_page_named("CP437 "), std::nullopt);
}

TEST(NextCodePoint, WholeSequencesAndTheRest) {
    struct Case {
        std::string s;
        std::vector<char32_t> want;
    };
    const Case cases[] = {
        {"a\xC2\xB5\xE2\x97\x87\xF0\x9F\x98\x80", {'a', 0xB5, 0x25C7, 0x1F600}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
        {"\xE2\x97", {0xFFFD, 0xFFFD}},                          // cut short
        {"\xE2x", {0xFFFD, 'x'}},
        {"\x80\xFF", {0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> got;
        for (std::size_t i = 0; i < c.s.size();) got.push_back(pkdtool::next_code_point(c.s, i));
        EXPECT_EQ(got, c.want) << c.s;
    }
}

}  // namespace

// A legend column narrower than one character (a series key wider than the legend) still
// wraps: one character a line, every character kept, the line count bounded by the text.
TEST(WrapText, AColumnNarrowerThanACharacterTakesOneCharacterALine) {
    struct Case {
        const char* text;
        double width;
    };
    const Case cases[] = {{"AAAA BB", -40}, {"AAAA BB", 0}, {"\u03B1\u03B2 x", 1}, {"", -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.width));
        const std::vector<std::string> lines = pkdtool::wrap_text(c.text, c.width);
        std::string joined;
        for (const std::string& l : lines) {
            std::size_t i = 0;
            if (!l.empty()) pkdtool::next_code_point(l, i);
            EXPECT_EQ(i, l.size()) << "more than one character on the line '" << l << "'";
            joined += l;
        }
        std::string letters(c.text);
        std::erase(letters, ' ');
        EXPECT_EQ(joined, letters);
        EXPECT_LE(lines.size(), std::max<std::size_t>(1, letters.size()));
    }
}
