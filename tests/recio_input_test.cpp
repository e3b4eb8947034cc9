// Tests of text record input: how the bytes of a text file become records, and how the
// characters of a record become character, integer and real items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "recio/Item.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Text.h"
#include "recio/Unit.h"
#include "recio/Units.h"
#include "tests/support/recio_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class Input : public testing_support::RecioDir {
protected:
    void open_bytes(std::string_view bytes) {
        write_file("IN.TXT", bytes);
        ASSERT_EQ(recio::open(9, {.file = "IN.TXT", .status = "OLD", .action = "READ"}), 0);
    }
    // Every record of a file read with (A) into 20 characters, trailing blanks removed, up
    // to the end of file; checks that end of file is a negative status.
    Strings records(std::string_view bytes) {
        open_bytes(bytes);
        Strings r;
        for (int guard = 0; guard < 100; ++guard) {
            recio::Text<20> t("garbage");
            int16_t st = recio::read(9, "(A)", t);
            if (st != 0) {
                EXPECT_LT(st, 0) << "status " << st;
                break;
            }
            r.emplace_back(t.view().substr(0, static_cast<std::size_t>(t.trimmed_length())));
        }
        EXPECT_EQ(recio::close(9), 0);
        return r;
    }
};

// ---------------------------------------------------------------- records

struct RecordCase {
    const char* name;
    std::string_view bytes;
    Strings lines;
};

const RecordCase kRecordCases[] = {
    {"CR LF", "AB\r\nCD\r\n", {"AB", "CD"}},
    {"LF only", "AB\nCD\n", {"AB", "CD"}},
    {"CR only", "AB\rCD\r", {"AB", "CD"}},
    {"mixed", "AB\r\nCD\nEF\rGH", {"AB", "CD", "EF", "GH"}},
    {"LF then CR LF", "AB\n\r\nCD", {"AB", "", "CD"}},
    {"CR CR", "AB\r\rCD", {"AB", "", "CD"}},
    {"LF CR", "AB\n\rCD\n", {"AB", "", "CD"}},
    {"one empty record", "\r\n", {""}},
    {"empty records", "\n\n\r\n", {"", "", ""}},
    {"last line without line end", "AB\r\nlast", {"AB", "last"}},
    {"only a line without end", "AB", {"AB"}},
    {"trailing CR", "AB\r", {"AB"}},
    {"byte 26 after the last CR LF", "AB\r\n\x1a", {"AB", "\x1a"}},
    {"byte 26 inside",
     "A\x1a"
     "B\r\n",
     {"A\x1a"
      "B"}},
    {"tab kept", "A\tB\r\n", {"A\tB"}},
    {"empty file", "", {}},
    {"NUL byte is data", std::string_view("A\0B\n", 4), {std::string("A\0B", 3)}},
};

TEST_F(Input, LineEndsAndRecords) {
    for (const RecordCase& c : kRecordCases) {
        recio::reset();
        EXPECT_EQ(records(c.bytes), c.lines) << c.name;
    }
}

TEST_F(Input, ManyRecordsWithEveryLineEnd) {
    // Long enough to cross any input buffer several times, with line ends split anywhere.
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    Strings expect;
    for (int k = 0; k < 40000; ++k) {
        std::string line(static_cast<std::size_t>(k % 17), static_cast<char>('a' + k % 26));
        bytes += line + ends[k % 3];
        expect.push_back(line);
    }
    open_bytes(bytes);
    recio::Text<20> t;
    int k = 0;
    for (; k < 40001; ++k) {
        // Every fifth record is taken as it stands, the others by the format.
        if (k % 5 == 4) {
            std::string_view text;
            const int16_t st = recio::read_text(9, text);
            ASSERT_EQ(st, k < 40000 ? 0 : recio::END_OF_FILE) << "record " << k;
            if (st != 0) break;
            ASSERT_EQ(text, expect[static_cast<std::size_t>(k)]) << "record " << k;
            continue;
        }
        int16_t st = recio::read(9, "(A)", t);
        if (st != 0) {
            EXPECT_LT(st, 0);
            break;
        }
        ASSERT_LT(k, 40000);
        ASSERT_EQ(std::string(t.view().substr(0, expect[static_cast<std::size_t>(k)].size())),
                  expect[static_cast<std::size_t>(k)])
            << "record " << k;
        ASSERT_EQ(t.trimmed_length(),
                  static_cast<int32_t>(expect[static_cast<std::size_t>(k)].size()));
    }
    EXPECT_EQ(k, 40000);
    // Both kinds of read counted every record.
    EXPECT_EQ(recio::read(9, "(A)", t), recio::END_OF_FILE);
    EXPECT_EQ(recio::detail::last_error().record, 40000);
    recio::close(9);
}

TEST_F(Input, EndOfFileIsNegativeAndRepeats) {
    open_bytes("only\r\n");
    recio::Text<8> t;
    EXPECT_EQ(recio::read(9, "(A)", t), 0);
    EXPECT_LT(recio::read(9, "(A)", t), 0);
    EXPECT_LT(recio::read(9, "(A)", t), 0);
    recio::close(9);
}

TEST_F(Input, AIntoEightyCharacters) {
    std::string l11 = "PKD=RUNS\\AB";
    std::string l120;
    for (int k = 0; k < 120; ++k) l120 += static_cast<char>('0' + k % 10);
    open_bytes(l11 + "\r\n\r\n" + l120 + "\r\nnext\r\n");
    recio::Text<80> line;
    EXPECT_EQ(recio::read(9, "(A)", line), 0);
    EXPECT_EQ(std::string(line.view()), l11 + std::string(69, ' '));
    EXPECT_EQ(recio::read(9, "(A)", line), 0);
    EXPECT_EQ(std::string(line.view()), std::string(80, ' '));
    EXPECT_EQ(recio::read(9, "(A)", line), 0);
    EXPECT_EQ(std::string(line.view()), l120.substr(0, 80));
    EXPECT_EQ(recio::read(9, "(A)", line), 0);  // the rest of the long line was skipped
    EXPECT_EQ(std::string(line.view()), "next" + std::string(76, ' '));
    EXPECT_LT(recio::read(9, "(A)", line), 0);
    recio::close(9);
}

struct NamePairCase {
    const char* line;
    const char* first;
    const char* second;
};

constexpr NamePairCase kNamePairs[] = {
    {"NO2      OZONE", "NO2     ", "OZONE   "},
    {"NO2", "NO2     ", "        "},
    {"", "        ", "        "},
    {"ABCDEFGH IJKLMNOPQRS", "ABCDEFGH", "IJKLMNOP"},
    {"ABCDEFGHXIJKLMNOP", "ABCDEFGH", "IJKLMNOP"},  // column 9 is skipped whatever it holds
    {"AB\tC     D", "AB\tC    ", "D       "},
};

TEST_F(Input, TwoNamesWithA8SkipA8) {
    std::string bytes;
    for (const NamePairCase& c : kNamePairs) bytes += std::string(c.line) + "\r\n";
    open_bytes(bytes);
    for (const NamePairCase& c : kNamePairs) {
        recio::Text<8> a("garbage!"), b("garbage!");
        EXPECT_EQ(recio::read(9, "(A8,1X,A8)", a, b), 0) << c.line;
        EXPECT_EQ(std::string(a.view()), c.first) << c.line;
        EXPECT_EQ(std::string(b.view()), c.second) << c.line;
    }
    recio::close(9);
}

TEST_F(Input, SlashReadsTheNextRecord) {
    open_bytes("one\r\ntwo\r\nthree\r\n");
    recio::Text<5> a, b;
    EXPECT_EQ(recio::read(9, "(A/A)", a, b), 0);
    EXPECT_EQ(a, recio::Text<5>("one"));
    EXPECT_EQ(b, recio::Text<5>("two"));
    EXPECT_EQ(recio::read(9, "(A)", a), 0);
    EXPECT_EQ(a, recio::Text<5>("three"));
    recio::close(9);
}

// ---------------------------------------------------------------- internal reads: characters

struct CharReadCase {
    const char* fmt;
    const char* text;
    const char* stored;  // into 8 characters
};

constexpr CharReadCase kCharReads[] = {
    {"(A)", "XY", "XY      "},  // past the end of the value: blanks
    {"(A)", "ABCDEFGHIJ", "ABCDEFGH"},
    {"(A4)", "ABCDEFGH", "ABCD    "},       // w < len: stored left-justified
    {"(A10)", "XYABCDEFGHIJ", "ABCDEFGH"},  // w > len: w - len skipped first
    {"(A8)", "ABC", "ABC     "},
    {"(2X,A3)", "ABCDEF", "CDE     "},
    {"(A1)", "QRS", "Q       "},
};

TEST_F(Input, CharacterItems) {
    for (const CharReadCase& c : kCharReads) {
        recio::Text<8> t("garbage!");
        EXPECT_EQ(recio::read_internal(c.text, recio::runtime(c.fmt), t), 0)
            << c.fmt << " " << c.text;
        EXPECT_EQ(std::string(t.view()), c.stored) << c.fmt << " " << c.text;
    }
}

// Reads the text of every case with its format into an item of type Item: a value read is
// stored, a field in error is a positive status.
template <class Item, class Case, std::size_t N>
void expect_reads(const char* item, const Case (&cases)[N]) {
    for (const Case& c : cases) {
        Item v = 999;
        const int16_t st = recio::read_internal(c.text, recio::runtime(c.fmt), v);
        if (c.ok) {
            EXPECT_EQ(st, 0) << item << " " << c.fmt << " '" << c.text << "'";
            EXPECT_EQ(v, c.value) << item << " " << c.fmt << " '" << c.text << "'";
        } else {
            EXPECT_GT(st, 0) << item << " " << c.fmt << " '" << c.text << "'";
        }
    }
}

// ---------------------------------------------------------------- integers

struct IntReadCase {
    const char* fmt;
    const char* text;
    bool ok;
    int32_t value;
};

constexpr IntReadCase kInt16Reads[] = {
    {"(I16)", "             -12", true, -12},
    {"(I16)", "             1 2", true, 12},  // blanks after the first digit are ignored
    {"(I16)", "             12A", false, 0},
    {"(I16)", "                ", true, 0},
    {"(I16)", "", true, 0},
    {"(I16)", "           40000", false, 0},
    {"(I16)", "           32767", true, 32767},
    {"(I16)", "          -32768", true, -32768},
    {"(I16)", "           32768", false, 0},
    {"(I16)", "          -32769", false, 0},
    {"(I16)", "+5", true, 5},
    {"(I16)", " -  5", true, -5},
    {"(I16)", "12", true, 12},     // the value is shorter than the field
    {"(I16)", "12,34", true, 12},  // a comma ends the number
    {"(I16)", "5-", false, 0},
    {"(I16)", "--5", false, 0},
    {"(I16)", "1.5", false, 0},
    {"(I16)", "0x10", false, 0},
    {"(I16)", "000000000000007", true, 7},
    {"(I3)", "12345", true, 123},  // the field is the next w characters
    {"(I2)", "1A", false, 0},
    {"(I2)", "1 A", true, 1},  // the A lies outside the field
};

constexpr IntReadCase kInt32Reads[] = {
    {"(I16)", "           40000", true, 40000},     {"(I16)", "      2147483647", true, 2147483647},
    {"(I16)", "     -2147483648", true, INT32_MIN}, {"(I16)", "      2147483648", false, 0},
    {"(I16)", "     -2147483649", false, 0},        {"(I16)", "99999999999999", false, 0},
    {"(I16)", "  -1 2 3 4 5 6 ", true, -123456},
};

TEST_F(Input, SixteenAndThirtyTwoBitIntegers) {
    expect_reads<int16_t>("16-bit", kInt16Reads);
    expect_reads<int32_t>("32-bit", kInt32Reads);
}

TEST_F(Input, SeveralIntegerFields) {
    int16_t a = 0, b = 0;
    EXPECT_EQ(recio::read_internal("  1  2", "(2I3)", a, b), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(recio::read_internal("12 34", "(I2,1X,I2)", a, b), 0);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
}

TEST_F(Input, AfterAnErrorLaterItemsAreNotTransferred) {
    int16_t a = 77, b = 77;
    EXPECT_GT(recio::read_internal("12A  5", "(I3,I3)", a, b), 0);
    EXPECT_EQ(b, 77);
}

TEST_F(Input, BlankPaddingOfShortRecords) {
    open_bytes("AB\r\n");
    recio::Text<3> t;
    int16_t n = 5;
    EXPECT_EQ(recio::read(9, "(A3,I3)", t, n), 0);
    EXPECT_EQ(t, recio::Text<3>("AB"));
    EXPECT_EQ(n, 0);
    recio::close(9);
}

TEST_F(Input, ErrorInAFileRecordIsPositive) {
    open_bytes("12A\r\n7\r\n");
    int16_t v = 0;
    EXPECT_GT(recio::read(9, "(I16)", v), 0);
    recio::close(9);
}

// ---------------------------------------------------------------- reals

struct RealReadCase {
    const char* fmt;
    const char* text;
    bool ok;
    float value;
};

const RealReadCase kRealReads[] = {
    {"(F16.0)", "1.5", true, 1.5f},
    {"(F16.0)", "          -2.25", true, -2.25f},
    {"(F16.0)", "+.5", true, 0.5f},
    {"(F16.0)", "7", true, 7.0f},
    {"(F16.0)", "1E3", true, 1000.0f},
    {"(F16.0)", "1e3", true, 1000.0f},
    {"(F16.0)", "1D3", true, 1000.0f},
    {"(F16.0)", "1d3", true, 1000.0f},
    {"(F16.0)", "1.5E+2", true, 150.0f},
    {"(F16.0)", "1.5E-2", true, 0.015f},
    {"(F16.0)", "1.5D-2", true, 0.015f},
    {"(F16.0)", "1+2", true, 100.0f},  // a sign directly followed by digits is an exponent
    {"(F16.0)", "1-2", true, 0.01f},
    {"(F16.0)", "2.5-1", true, 0.25f},
    {"(F16.0)", "1.5E 2", true, 150.0f},
    {"(F16.0)", " 1 2 . 5 ", true, 12.5f},
    {"(F16.0)", "                ", true, 0.0f},
    {"(F16.0)", "0.1", true, 0.1f},
    {"(F16.0)", "16777217", true, 16777216.0f},
    {"(F16.0)", "3.4E38", true, 3.4e38f},
    {"(F16.0)", "-3.4E38", true, -3.4e38f},
    {"(F16.2)", "125", true, 1.25f},  // no point: the last d digits are the fraction
    {"(F16.2)", "-5", true, -0.05f},
    {"(F16.2)", "1.25", true, 1.25f},  // a point overrides the implied decimals
    {"(F16.2)", "125E1", true, 12.5f},
    {"(F16.0)", "1.5X", false, 0},
    {"(F16.0)", "1.5.2", false, 0},
    {"(F16.0)", "1E40", false, 0},
    {"(F16.0)", "-1E40", false, 0},
    {"(F16.0)", "1.5F3", false, 0},
    {"(F16.0)", "9.9999E9", true, 9.9999e9f},
    {"(F3.0)", "1.5E3", true, 1.5f},  // the field is three characters
};

TEST_F(Input, Reals) {
    expect_reads<float>("real", kRealReads);
}

TEST_F(Input, RealIsTheNearestSinglePrecisionValue) {
    // Just above the midpoint of 1 and the next single value 1 + 2^-23: rounding first to
    // double lands exactly on the midpoint and then to 1; the nearest single is 1 + 2^-23.
    float v = 0;
    EXPECT_EQ(recio::read_internal("1.00000005960464477539062500001", "(F40.0)", v), 0);
    EXPECT_EQ(v, std::nextafter(1.0f, 2.0f));
}

// ---------------------------------------------------------------- format errors

TEST_F(Input, LiteralInAnInputFormatIsAnError) {
    recio::Text<8> t;
    EXPECT_GT(recio::read_internal("ABC", "('X',A)", t), 0);
    EXPECT_EQ(recio::read_internal("ABC", "('X',A)", t), recio::LITERAL_IN_INPUT);
    open_bytes("ABC\r\n");
    EXPECT_GT(recio::read(9, "('X',A)", t), 0);
    recio::close(9);
}

TEST_F(Input, WrongItemForTheDescriptorIsAnError) {
    int16_t v = 0;
    recio::Text<4> t;
    EXPECT_GT(recio::read_internal("12", "(A)", v), 0);
    EXPECT_GT(recio::read_internal("12", "(I2)", t), 0);
}

}  // namespace
