// The text helpers every layer shares: what is a blank, what is the same letter, and the
// columns of a text record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "recio/Text.h"

namespace {

using namespace std::string_view_literals;

TEST(TextHelpers, LetterCaseIsThatOfAToZOnly) {
    struct Case {
        char c, upper;
    };
    // The neighbours of the letters in the code table, and bytes above 127 (a letter in
    // some locale), stay as they are.
    for (const Case& c : {Case{'a', 'A'}, Case{'z', 'Z'}, Case{'m', 'M'}, Case{'A', 'A'},
                          Case{'`', '`'}, Case{'{', '{'}, Case{'@', '@'}, Case{'[', '['},
                          Case{'\xE9', '\xE9'}, Case{'\xC9', '\xC9'}, Case{'\0', '\0'}})
        EXPECT_EQ(recio::upper(c.c), c.upper) << static_cast<int>(c.c);

    struct Pair {
        std::string_view a, b;
        bool same;
    };
    const Pair pairs[] = {
        {"unknown", "UNKNOWN", true},
        {"Pltnames.Lis", "pLTNAMES.lIS", true},
        {"", "", true},
        {"OLD", "OLD ", false},  // the length counts: blanks are not ignored here
        {"`", "@", false},       // 0x60 and 0x40 differ by the case bit but are no letters
        {"{", "[", false},
        {"\xE9", "\xC9", false},
        {"A\0B"sv, "a\0b"sv, true},  // every byte is compared, a zero byte too
        {"A\0B"sv, "A\0C"sv, false},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(recio::same_ignoring_case(p.a, p.b), p.same) << p.a << " / " << p.b;
        EXPECT_EQ(recio::same_ignoring_case(p.b, p.a), p.same) << p.b << " / " << p.a;
    }
}

TEST(TextHelpers, StrippingBlanks) {
    struct Case {
        std::string_view s, blanks, trailing, leading, both;
    };
    const Case cases[] = {
        {"  O3  ", " ", "  O3", "O3  ", "O3"},
        {"O3", " ", "O3", "O3", "O3"},
        {"    ", " ", "", "", ""},
        {"", " ", "", "", ""},
        {" A B ", " ", " A B", "A B ", "A B"},  // blanks inside stay
        {"\tX \t", recio::BLANK_OR_TAB, "\tX", "X \t", "X"},
        {"\tX \t", " ", "\tX \t", "\tX \t", "\tX \t"},  // a tab is no blank by default
        {"AB \0\0 "sv, recio::BLANK_OR_ZERO, "AB", "AB \0\0 "sv, "AB"},
        {"\0 AB"sv, recio::BLANK_OR_ZERO, "\0 AB"sv, "AB", "AB"},
        {"AB\0"sv, " ", "AB\0"sv, "AB\0"sv, "AB\0"sv},
    };
    for (const Case& c : cases) {
        const std::string shown(c.s);
        EXPECT_EQ(recio::strip_trailing(c.s, c.blanks), c.trailing) << shown;
        EXPECT_EQ(recio::strip_leading(c.s, c.blanks), c.leading) << shown;
        EXPECT_EQ(recio::strip(c.s, c.blanks), c.both) << shown;
    }
    // A stripped text is a view into the text it came from.
    const std::string_view s = "  O3  ";
    EXPECT_EQ(recio::strip(s).data(), s.data() + 2);
    EXPECT_EQ(recio::strip_leading(s.substr(0, 2)).data(), s.data() + 2);
}

TEST(TextHelpers, TrimOfAFixedLengthTextKeepsOneCharacter) {
    struct Case {
        std::string_view s;
        int32_t length;
        std::string_view trim;
    };
    for (const Case& c : {Case{"O3      ", 2, "O3"}, Case{"        ", 0, " "}, Case{"", 0, ""},
                          Case{" X", 2, " X"}, Case{"X\t ", 2, "X\t"}}) {
        EXPECT_EQ(recio::trimmed_length(c.s), c.length) << c.s;
        EXPECT_EQ(recio::trim(c.s), c.trim) << c.s;
    }
    EXPECT_EQ(recio::Text<8>("NO2").trim(), "NO2");
    EXPECT_EQ(recio::Text<8>().trim(), " ");
}

TEST(TextHelpers, ColumnsOfARecordPastItsEndAreNone) {
    struct Case {
        std::string_view line;
        std::size_t first, n;
        std::string_view columns;
    };
    const Case cases[] = {
        {"O3       OZONE", 1, 8, "O3      "},
        {"O3       OZONE", 10, 8, "OZONE"},  // as far as the record holds them
        {"O3", 10, 8, ""},
        {"O3", 2, 8, "3"},
        {"O3", 3, 8, ""},  // one past the end
        {"", 1, 8, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recio::columns(c.line, c.first, c.n), c.columns)
            << c.line << " " << c.first << " " << c.n;
    // Stored in a fixed-length text, the missing columns read as blanks.
    const recio::Text<8> label = recio::columns("O3       OZO", 10, 8);
    EXPECT_EQ(label.view(), "OZO     ");
}

}  // namespace
