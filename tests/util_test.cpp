// Tests of the text utilities: the tokenizer, the typed field routines, the number
// conversions and the clock conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recio/Text.h"
#include "util/ICLK2MIN.h"
#include "util/PARSE0.h"

namespace {

using util::parse_state;

// The tokenizer keeps its delimiter set and the results of the last scan in state shared by all
// calls, so each test starts from a reset; otherwise the delimiters of one test would govern the
// next. The results are positions in the line, not text, so field and fields must be given the
// same line that was scanned.
class Tokenizer : public ::testing::Test {
protected:
    void SetUp() override { util::reset_tokenizer(); }

    // Scans the whole of line (N = its length) with the given field limit.
    static void scan(std::string_view line, int16_t mode = 26) {
        // PARSE0 takes the length by reference and may lower it, so it needs a variable of its
        // own.
        int16_t n = static_cast<int16_t>(line.size());
        util::PARSE0(n, line, mode);
    }
    static void set_delims(std::string_view chars, int16_t mode) {
        // A negative mode makes PARSE0 read the text as delimiters, not as a line: after a reset,
        // -1 installs just these characters, -2 a comma followed by them, and -3 the comma alone.
        int16_t n = static_cast<int16_t>(chars.size());
        util::PARSE0(n, chars, mode);
    }

    // PARSE1 of field ifld into 80 characters, as the text of length LOUT; checks that the
    // destination is blank beyond LOUT.
    static std::string field(std::string_view line, int16_t ifld) {
        char dest[80];
        // Starts at a length that PARSE1 may not return, so a call that leaves it alone fails the
        // next check.
        int16_t lout = -1;
        util::PARSE1(line, 80, lout, dest, ifld);
        EXPECT_GE(lout, 0);
        EXPECT_LE(lout, 80);
        for (int k = lout; k < 80; ++k) EXPECT_EQ(dest[k], ' ') << "field " << ifld << " pos " << k;
        return std::string(dest, static_cast<std::size_t>(lout));
    }

    // All fields of the last scan, 1..NFLD, and a check that field NFLD + 1 is empty.
    static std::vector<std::string> fields(std::string_view line) {
        std::vector<std::string> out;
        const int16_t nfld = parse_state().NFLD;
        for (int16_t f = 1; f <= nfld; ++f) out.push_back(field(line, f));
        // With 26 fields found this asks for field 27, which must read as empty too.
        EXPECT_EQ(field(line, static_cast<int16_t>(nfld + 1)), "");
        return out;
    }
};

using Fields = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Scanning with the default delimiter set (a comma).

struct ScanCase {
    std::string line;
    // The most fields the scan may find; values above 26 count as 26.
    int16_t mode;
    Fields expected;
};

// Each word is followed by a blank, the last one too. Thirty words take 9 * 3 + 21 * 4 = 111
// characters, so in the rows below it is the field limit that ends the scan and not the 250
// characters it can cover.
std::string words(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "w" + std::to_string(i) + " ";
    return s;
}

Fields word_list(int count) {
    Fields f;
    for (int i = 1; i <= count; ++i) f.push_back("w" + std::to_string(i));
    return f;
}

// Blanks and tabs around a comma belong to that one separator, so "a ,,c" has an empty field only
// between the two commas. A quote ends the field before it without a blank, as in "ab'cd'", and
// commas, blanks and "!" inside quotes are text. A quote left open gives one empty field and ends
// the scan: "a 'bc d,e f" has two fields. Outside quotes "!" ends the line. A quoted single blank
// reads as empty, two quoted blanks are kept.
const ScanCase kScanCases[] = {
    {"", 26, {}},
    {"      ", 26, {}},
    {"\t \t", 26, {}},
    {"RUN1  m1, m2", 26, {"RUN1", "m1", "m2"}},
    {"a b,c", 26, {"a", "b", "c"}},
    {"a ,,c", 26, {"a", "", "c"}},
    {"a, ,c", 26, {"a", "", "c"}},
    {"a,b c", 26, {"a", "b", "c"}},
    {"a\tb", 26, {"a", "b"}},
    {"a,", 26, {"a", ""}},
    {",a", 26, {"", "a"}},
    {",,", 26, {"", "", ""}},
    {"'x y',z", 26, {"x y", "z"}},
    {"ab'cd'", 26, {"ab", "cd"}},
    {"'ab'cd", 26, {"ab", "cd"}},
    {"a''b", 26, {"a", "", "b"}},
    {"a,'b c'", 26, {"a", "b c"}},
    {"a, 'b'", 26, {"a", "b"}},
    {"' '", 26, {""}},
    {"'  '", 26, {"  "}},
    {"'\t'", 26, {""}},
    {"\"it's\" x", 26, {"it's", "x"}},
    {"'a!b,c' d", 26, {"a!b,c", "d"}},
    {"a 'bc", 26, {"a", ""}},
    {"a 'bc d,e f", 26, {"a", ""}},
    {"a,'bc", 26, {"a", ""}},
    {"a!b", 26, {"a"}},
    {"a b!c d", 26, {"a", "b"}},
    {"!a", 26, {}},
    {words(12), 9, word_list(9)},
    {words(30), 26, word_list(26)},
    {words(30), 40, word_list(26)},
    {"a b", 0, {}},
    {"a,b", 1, {"a"}},
    {",a", 1, {""}},
    {"a 'b c'", 1, {"a"}},
};

TEST_F(Tokenizer, ScanFindsFields) {
    for (const ScanCase& c : kScanCases) {
        // Done for each row so that nothing found in the row before can make this one pass.
        util::reset_tokenizer();
        scan(c.line, c.mode);
        EXPECT_EQ(fields(c.line), c.expected) << "line [" << c.line << "] mode " << c.mode;
        // MAXFLD keeps the limit in force, not the number of fields found: a mode of 40 leaves 26
        // and a mode of 0 leaves 0.
        EXPECT_EQ(parse_state().MAXFLD, std::min<int16_t>(c.mode, 26)) << c.line;
    }
}

// Where the fields lie: starts after a delimiter or quote, text positions, and the fields
// the line lacks placed at N without text.
TEST_F(Tokenizer, FieldPositions) {
    scan("ab,  cd 'e f' ", 6);
    const util::ParseState& s = parse_state();
    ASSERT_EQ(s.NFLD, 3);
    EXPECT_EQ(s.NORIG, 14);
    EXPECT_EQ(s.NSCAN, 14);
    // Positions count from 1. The comma is character 3, so field 2 starts at 4 although its text
    // begins at 6 after two blanks. The quotes are characters 9 and 13, so field 3 runs from 10 to
    // 12. Fields 4 to 6 are allowed by the limit but not in the line, and lie at 14, the length.
    const int16_t start[] = {1, 4, 10, 14, 14, 14};
    const int16_t first[] = {1, 6, 10, 14, 14, 14};
    const int16_t last[] = {2, 7, 12, 14, 14, 14};
    const bool text[] = {true, true, true, false, false, false};
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(s.ISTART(f), start[f - 1]) << f;
        EXPECT_EQ(s.IFIRST(f), first[f - 1]) << f;
        EXPECT_EQ(s.ILAST(f), last[f - 1]) << f;
        EXPECT_EQ(s.HASTXT(f), text[f - 1]) << f;
    }
}

TEST_F(Tokenizer, LeadingDelimiterFieldStartsAtTheDelimiter) {
    scan("  ,x");
    const util::ParseState& s = parse_state();
    ASSERT_EQ(s.NFLD, 2);
    // The comma is character 3; the two blanks before it are not part of the empty field. The
    // field after it starts at 4, where its text is as well.
    EXPECT_EQ(s.ISTART(1), 3);
    EXPECT_FALSE(s.HASTXT(1));
    EXPECT_EQ(s.ISTART(2), 4);
    EXPECT_EQ(s.IFIRST(2), 4);
}

// Both a field without text and a one-character field at the last scanned position have
// IFIRST = ILAST = N; only the second has text.
TEST_F(Tokenizer, OneCharacterFieldAtEndDiffersFromFieldWithoutText) {
    scan("abc d");
    EXPECT_EQ(parse_state().IFIRST(2), 5);
    EXPECT_EQ(parse_state().ILAST(2), 5);
    EXPECT_EQ(fields("abc d"), (Fields{"abc", "d"}));

    scan("abcd,");
    EXPECT_EQ(parse_state().IFIRST(2), 5);
    EXPECT_EQ(parse_state().ILAST(2), 5);
    EXPECT_EQ(fields("abcd,"), (Fields{"abcd", ""}));

    // The typed routines must tell the two apart as well: the 7 is character 4, the last one
    // scanned, and must not be taken for a missing field.
    bool lerr = true;
    int16_t ival = -1;
    scan("12 7");
    util::PARSEI("12 7", lerr, ival, 2);
    EXPECT_FALSE(lerr);
    EXPECT_EQ(ival, 7);
}

TEST_F(Tokenizer, NewScanReplacesOldResults) {
    scan("a b c d e");
    scan("x");
    EXPECT_EQ(fields("x"), (Fields{"x"}));
    // Field 2 held "b" after the first scan; a position left over from it would show up here.
    EXPECT_EQ(field("x", 2), "");
    EXPECT_FALSE(parse_state().HASTXT(2));
}

// ---------------------------------------------------------------------------------------
// The length argument.

TEST_F(Tokenizer, LengthAbove250IsLoweredAndKeptAsOriginal) {
    std::string line(300, ' ');
    line.replace(0, 2, "p1");
    line.replace(248, 5, "ab cd");  // "ab" at 249-250, "cd" beyond the scan
    int16_t n = 300;
    util::PARSE0(n, line, 26);
    // The caller's variable is lowered to the length scanned, while NORIG keeps the 300 passed in;
    // PARSE2 depends on that value.
    EXPECT_EQ(n, 250);
    const util::ParseState& s = parse_state();
    EXPECT_EQ(s.NORIG, 300);
    EXPECT_EQ(s.NSCAN, 250);
    EXPECT_EQ(fields(line), (Fields{"p1", "ab"}));
    // Field 3 is not in the line, so it lies at the end of the scanned part, not at the original
    // length.
    EXPECT_EQ(s.ISTART(3), 250);
}

TEST_F(Tokenizer, NegativeLengthOrUnknownModeDoesNothing) {
    scan("a,b");
    // Taken as a copy, so that the calls below cannot change what they are compared with.
    const util::ParseState before = parse_state();
    struct Call {
        int16_t n;
        const char* str;
        int16_t mode;
    };
    // The first four calls pair a negative length with each kind of valid mode, a scan and the
    // three delimiter modes; the last two pair a valid length with modes below -3. The texts would
    // change the fields or the delimiters if a call were carried out.
    const Call calls[] = {{-1, "x y z", 26}, {-5, ";", -1},  {-1, ";", -2},
                          {-1, "", -3},      {3, "x y", -4}, {1, ";", -100}};
    for (const Call& c : calls) {
        int16_t n = c.n;
        util::PARSE0(n, c.str, c.mode);
        EXPECT_EQ(n, c.n);
        const util::ParseState& s = parse_state();
        EXPECT_EQ(s.NFLD, before.NFLD);
        EXPECT_EQ(s.NORIG, before.NORIG);
        EXPECT_EQ(s.MAXFLD, before.MAXFLD);
        EXPECT_EQ(s.DELIMS, before.DELIMS);
        EXPECT_EQ(s.NDELIM, before.NDELIM);
        EXPECT_EQ(s.ISTART.v, before.ISTART.v);
        EXPECT_EQ(s.IFIRST.v, before.IFIRST.v);
        EXPECT_EQ(s.HASTXT.v, before.HASTXT.v);
    }
    EXPECT_EQ(fields("a,b"), (Fields{"a", "b"}));
}

// Positions beyond the end of the text handed over read as blanks.
TEST_F(Tokenizer, TextShorterThanLengthReadsAsBlankPadded) {
    int16_t n = 10;
    util::PARSE0(n, "a b", 26);
    EXPECT_EQ(parse_state().NORIG, 10);
    EXPECT_EQ(parse_state().NSCAN, 10);
    EXPECT_EQ(fields("a b"), (Fields{"a", "b"}));
    // The scan covers all 10 characters, so a missing field lies at 10 and not at 3, where the
    // text ends.
    EXPECT_EQ(parse_state().ISTART(3), 10);

    // Set again because PARSE0 may change it. The blanks read past the text do not close the open
    // quote, so the second field stays empty.
    n = 10;
    util::PARSE0(n, "a 'b", 26);
    EXPECT_EQ(fields("a 'b"), (Fields{"a", ""}));
}

// ---------------------------------------------------------------------------------------
// The delimiter set.

TEST_F(Tokenizer, StartsWithoutDelimitersAndInstallsCommaAtFirstScan) {
    // An empty set alone does not bring the comma; reset_request does. Without the request the
    // next scan runs with no delimiters at all, as EmptySetCallLeavesSetButClearsResetRequest
    // shows.
    EXPECT_EQ(parse_state().NDELIM, 0);
    EXPECT_TRUE(parse_state().reset_request);
    scan("a,b");
    EXPECT_FALSE(parse_state().reset_request);
    EXPECT_EQ(parse_state().NDELIM, 1);
    EXPECT_EQ(parse_state().DELIMS(1), ',');
    EXPECT_EQ(fields("a,b"), (Fields{"a", "b"}));
}

struct DelimCase {
    const char* chars;  // STR of the delimiter call, N = its length
    int16_t mode;
    const char* delims;  // resulting DELIMS(1..NDELIM)
    const char* line;    // a line scanned afterwards
    Fields expected;
};

// The set holds at most 8 characters, and for mode -2 the comma is one of them. So of "abcdefghij"
// the h still separates and the i is text, and of "1234567890" only the digits up to 7 are kept:
// "x8y7z" splits at the 7 alone. A character in the set loses its special meaning, so "!" no
// longer ends the line and a quote no longer opens a quoted field. Inside a field quoted with the
// other kind of quote, a delimiter remains text.
const DelimCase kDelimCases[] = {
    {";", -2, ",;", "a;b,c", {"a", "b", "c"}},
    {"", -2, ",", "a;b,c", {"a;b", "c"}},
    {";:", -1, ";:", "a,b;c:d", {"a,b", "c", "d"}},
    {"abcdefghij", -1, "abcdefgh", "xhyiz", {"x", "yiz"}},
    {"1234567890", -2, ",1234567", "x8y7z", {"x8y", "z"}},
    {"!", -1, "!", "a!b", {"a", "b"}},
    {"'", -2, ",'", "a'b'c", {"a", "b", "c"}},
    {"\"", -1, "\"", "\"a\"b", {"", "a", "b"}},
    {"\"", -1, "\"", "'a\"b'", {"a\"b"}},
    // A blank in the set changes nothing: blanks separate fields by themselves.
    {" ", -1, " ", "a  b,c", {"a", "b,c"}},
};

TEST_F(Tokenizer, DelimiterModes) {
    for (const DelimCase& c : kDelimCases) {
        // Delimiters outlive a scan, so without the reset each row would begin with the set of the
        // row before.
        util::reset_tokenizer();
        set_delims(c.chars, c.mode);
        const util::ParseState& s = parse_state();
        // Only the first NDELIM characters are compared, as the rest of DELIMS is not part of the
        // set.
        EXPECT_EQ(std::string(s.DELIMS.first(s.NDELIM)), c.delims) << c.chars << " " << c.mode;
        EXPECT_FALSE(s.reset_request);
        // The set chosen before the first scan stays in force at that scan.
        scan(c.line);
        EXPECT_EQ(std::string(s.DELIMS.first(s.NDELIM)), c.delims) << c.chars;
        EXPECT_EQ(fields(c.line), c.expected) << c.chars << " then [" << c.line << "]";
    }
}

TEST_F(Tokenizer, DefaultModeRestoresComma) {
    set_delims(";", -1);
    // The set is now the semicolon alone, so the comma is ordinary text. Mode -3 below swaps the
    // roles: the semicolon is dropped, not kept beside the comma.
    scan("a,b;c");
    EXPECT_EQ(fields("a,b;c"), (Fields{"a,b", "c"}));
    set_delims("", -3);
    EXPECT_EQ(parse_state().NDELIM, 1);
    scan("a,b;c");
    EXPECT_EQ(fields("a,b;c"), (Fields{"a", "b;c"}));
}

TEST_F(Tokenizer, EmptySetCallLeavesSetButClearsResetRequest) {
    set_delims(";", -2);
    set_delims("", -1);
    EXPECT_EQ(std::string(parse_state().DELIMS.first(parse_state().NDELIM)), ",;");

    // The same empty call right after a reset withdraws the request for the comma and installs
    // nothing in its place. The scan then has no delimiters, and "a,b" is one field.
    util::reset_tokenizer();
    set_delims("", -1);
    EXPECT_EQ(parse_state().NDELIM, 0);
    EXPECT_FALSE(parse_state().reset_request);
    scan("a,b");
    EXPECT_EQ(fields("a,b"), (Fields{"a,b"}));
}

TEST_F(Tokenizer, DelimiterCallsKeepTheLastScan) {
    scan("a;b c");
    // A new set takes effect at the next scan only. If the old line were split again, the
    // semicolon would make three fields of it.
    set_delims(";", -2);
    EXPECT_EQ(parse_state().NFLD, 2);
    EXPECT_EQ(fields("a;b c"), (Fields{"a;b", "c"}));
    set_delims("", -3);
    EXPECT_EQ(fields("a;b c"), (Fields{"a;b", "c"}));
}

TEST_F(Tokenizer, ResetRestoresProgramStart) {
    set_delims(";", -1);
    scan("a;b");
    util::reset_tokenizer();
    const util::ParseState& s = parse_state();
    EXPECT_TRUE(s.reset_request);
    EXPECT_EQ(s.NDELIM, 0);
    EXPECT_EQ(s.NFLD, 0);
    // The line still has text at the old positions, but after a reset no field is known, so
    // nothing may be read from it.
    EXPECT_EQ(field("a;b", 1), "");
    scan("a;b,c");
    EXPECT_EQ(fields("a;b,c"), (Fields{"a;b", "c"}));
}

// ---------------------------------------------------------------------------------------
// PARSE1 destinations.

TEST_F(Tokenizer, Parse1CutsAndPadsToDestinationLength) {
    const std::string line = "ABCDEFGHIJ xy";
    scan(line);
    // The '#' filling shows how far PARSE1 writes: bytes past the length passed must keep it, and
    // bytes within that length must be text or blanks.
    char dest[8];
    int16_t lout = -1;

    std::fill(std::begin(dest), std::end(dest), '#');
    util::PARSE1(line, 4, lout, dest, 1);
    EXPECT_EQ(lout, 4);
    EXPECT_EQ(std::string(dest, 8), "ABCD####");

    std::fill(std::begin(dest), std::end(dest), '#');
    util::PARSE1(line, 6, lout, dest, 2);
    EXPECT_EQ(lout, 2);
    EXPECT_EQ(std::string(dest, 8), "xy    ##");

    // Field 3 is one the line lacks, while 0, -1 and 27 are numbers no line can have. All four
    // must give blanks over the full length of 5 and a length of 0.
    for (int16_t ifld : {0, -1, 3, 27}) {
        std::fill(std::begin(dest), std::end(dest), '#');
        lout = -1;
        util::PARSE1(line, 5, lout, dest, ifld);
        EXPECT_EQ(lout, 0) << ifld;
        EXPECT_EQ(std::string(dest, 8), "     ###") << ifld;
    }

    std::fill(std::begin(dest), std::end(dest), '#');
    // With a length of zero or less nothing may be written, so one filling before the loop serves
    // both calls.
    for (int16_t ldest : {0, -3}) {
        lout = -1;
        util::PARSE1(line, ldest, lout, dest, 1);
        EXPECT_EQ(lout, 0);
        EXPECT_EQ(std::string(dest, 8), "########");
    }
}

TEST_F(Tokenizer, Parse1IntoFixedText) {
    const std::string line = "RUNIDENTIFIER m";
    scan(line);
    // This overload is given no length and uses the 8 characters of the text itself. The z filling
    // shows that a short or missing field blanks all that was there before.
    recio::Text<8> t = "zzzzzzzz";
    int16_t lout = -1;
    util::PARSE1(line, lout, t, 1);
    EXPECT_EQ(lout, 8);
    EXPECT_EQ(t.view(), "RUNIDENT");
    util::PARSE1(line, lout, t, 2);
    EXPECT_EQ(lout, 1);
    EXPECT_EQ(t.view(), "m       ");
    util::PARSE1(line, lout, t, 3);
    EXPECT_EQ(lout, 0);
    EXPECT_EQ(t.view(), "        ");
}

// A single quoted blank after cutting is no result; a longer cut keeps its blanks.
TEST_F(Tokenizer, Parse1CutToOneBlankIsEmpty) {
    const std::string line = "' ab'";
    scan(line);
    char dest[3] = {'#', '#', '#'};
    int16_t lout = -1;
    util::PARSE1(line, 1, lout, dest, 1);
    EXPECT_EQ(lout, 0);
    EXPECT_EQ(dest[0], ' ');
    util::PARSE1(line, 3, lout, dest, 1);
    EXPECT_EQ(lout, 3);
    EXPECT_EQ(std::string(dest, 3), " ab");
}

// ---------------------------------------------------------------------------------------
// PARSE2: the rest of the line from a field on.

struct RestCase {
    // Text shorter than n is scanned as if padded with blanks.
    std::string line;
    int16_t n;  // length passed to the scan
    int16_t ifld;
    int16_t ldest;
    std::string expected;  // DEST(1..LDEST)
    int16_t lout;
};

std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The rest begins where the field starts, not at its first text: after a comma it keeps the blank,
// so "a, b" gives " b" with length 2, and after an opening quote it runs on through the closing
// one, giving "b c' d". An empty first field starts at its comma, which is then included. LOUT
// leaves out trailing blanks, so cutting "b c" to two characters gives "b " and length 1. A rest
// of one tab counts as empty, while two tabs are kept.
const RestCase kRestCases[] = {
    {"a b c", 5, 2, 6, "b c   ", 3},
    {padded("a b c", 80), 80, 2, 6, "b c   ", 3},
    {"a b c", 5, 1, 3, "a b", 3},
    {"a b c", 5, 2, 2, "b ", 1},
    {"a b c", 5, 3, 4, "c   ", 1},
    {"a,", 2, 2, 4, "    ", 0},
    {"a ,", 3, 2, 4, "    ", 0},
    {"a '", 3, 2, 4, "    ", 0},
    {"a, b", 4, 2, 5, " b   ", 2},
    {"a, ", 3, 2, 4, "    ", 0},
    {"a,\t", 3, 2, 4, "    ", 0},
    {"a,  ", 4, 2, 4, "    ", 0},
    {"a,\t\t", 4, 2, 4, "\t\t  ", 2},
    {"a 'b c' d", 9, 2, 9, "b c' d   ", 6},
    {"x,a b", 5, 1, 8, "x,a b   ", 5},
    {",a b", 4, 1, 8, ",a b    ", 4},
    {"a b c", 5, 0, 4, "    ", 0},
    {"a b c", 5, 4, 4, "    ", 0},
    {"a b c", 5, 2, 0, "", 0},
    // Text shorter than the length passed reads as blank-padded.
    {"a b", 9, 2, 4, "b   ", 1},
};

TEST_F(Tokenizer, Parse2RestOfLine) {
    for (const RestCase& c : kRestCases) {
        util::reset_tokenizer();
        int16_t n = c.n;
        util::PARSE0(n, c.line, 26);
        // Larger than the longest LDEST in the table, 9, so each row leaves at least three '#'
        // that show a write past the end.
        char dest[12];
        std::fill(std::begin(dest), std::end(dest), '#');
        int16_t lout = -1;
        util::PARSE2(c.line, c.ldest, lout, dest, c.ifld);
        const auto ld = static_cast<std::size_t>(c.ldest);
        EXPECT_EQ(std::string(dest, ld), c.expected) << "[" << c.line << "] field " << c.ifld;
        EXPECT_EQ(std::string(dest + ld, 12 - ld), std::string(12 - ld, '#')) << c.line;
        EXPECT_EQ(lout, c.lout) << "[" << c.line << "] field " << c.ifld;
    }
}

// The rest runs to the length the caller passed, past the 250 characters scanned.
TEST_F(Tokenizer, Parse2ReachesOriginalLength) {
    std::string line(300, ' ');
    line.replace(248, 5, "ab cd");
    line.replace(290, 3, "end");
    int16_t n = 300;
    util::PARSE0(n, line, 26);
    // The scan stops at 250, so it sees "ab" but not "cd", which begins at 252.
    ASSERT_EQ(parse_state().NFLD, 1);
    char dest[60];
    int16_t lout = -1;
    util::PARSE2(line, 60, lout, dest, 1);
    // The rest starts at 249 and "end" finishes at 293, which makes 293 - 249 + 1 = 45 characters;
    // the blanks up to 300 are not counted.
    EXPECT_EQ(lout, 45);
    EXPECT_EQ(std::string(dest, 45), line.substr(248, 45));

    // With 260 characters passed, "end" at 291 lies outside. The rest is the 12 characters from
    // 249 to 260, of which the last 7 are blank, so the length is 5.
    n = 260;
    util::PARSE0(n, line, 26);
    util::PARSE2(line, 60, lout, dest, 1);
    EXPECT_EQ(lout, 5);
    EXPECT_EQ(std::string(dest, 12), "ab cd       ");
}

// ---------------------------------------------------------------------------------------
// Typed fields: each row is one scanned line and field number, with the outcome of each of
// the five routines (IDEF = 99, RDEF = 9.5).

template <class T>
struct Outcome {
    bool err;
    T value;
};

// A row names one outcome per routine because the five differ on the same text: range separates
// the 16-bit from the 32-bit routines, a decimal point or exponent the integer from the real ones,
// and blank fields those with a default from those without.
struct TypedCase {
    std::string line;
    int16_t ifld;
    int16_t mode;
    Outcome<int16_t> parsei;
    Outcome<int16_t> parsi2;
    Outcome<int32_t> parsi4;
    Outcome<float> parser;
    Outcome<float> parsr2;
};

constexpr int16_t IDEF = 99;
constexpr float RDEF = 9.5F;
// On failure the routines without a default, PARSEI, PARSI4 and PARSER, store zero; PARSI2 and
// PARSR2 store the default they were given. In no case is the old value kept, unlike in the
// conversions INTV, INTV4 and REALV.
constexpr Outcome<int16_t> I_FAIL{true, 0};
constexpr Outcome<int16_t> I2_FAIL{true, IDEF};
constexpr Outcome<int32_t> I4_FAIL{true, 0};
constexpr Outcome<float> R_FAIL{true, 0.0F};
constexpr Outcome<float> R2_FAIL{true, RDEF};
// The default without an error: for a blank field, and for one the line lacks as long as its
// number is within the limit of the scan. With "5" scanned for at most 3 fields, field 3 gives the
// default and field 4 fails.
constexpr Outcome<int16_t> I2_DEF{false, IDEF};
constexpr Outcome<float> R2_DEF{false, RDEF};

// clang-format off
const TypedCase kTypedCases[] = {
    {"12", 1, 26, {false, 12}, {false, 12}, {false, 12}, {false, 12.0F}, {false, 12.0F}},
    {"#12", 1, 26, {false, 12}, {false, 12}, {false, 12}, {false, 12.0F}, {false, 12.0F}},
    {"x -7", 2, 26, {false, -7}, {false, -7}, {false, -7}, {false, -7.0F}, {false, -7.0F}},
    {"+3", 1, 26, {false, 3}, {false, 3}, {false, 3}, {false, 3.0F}, {false, 3.0F}},
    {"'1 2'", 1, 26, {false, 12}, {false, 12}, {false, 12}, {false, 12.0F}, {false, 12.0F}},
    {"#", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"##5", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"12A", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"40000", 1, 26, I_FAIL, I2_FAIL, {false, 40000}, {false, 40000.0F}, {false, 40000.0F}},
    {"32767 -32768", 1, 26, {false, 32767}, {false, 32767}, {false, 32767}, {false, 32767.0F},
     {false, 32767.0F}},
    {"32767 -32768", 2, 26, {false, -32768}, {false, -32768}, {false, -32768},
     {false, -32768.0F}, {false, -32768.0F}},
    {"2147483648", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, {false, 2147483648.0F},
     {false, 2147483648.0F}},
    {"2.5", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, {false, 2.5F}, {false, 2.5F}},
    {".", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, {false, 0.0F}, {false, 0.0F}},
    {"#.", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, {false, 0.0F}, {false, 0.0F}},
    {"1E3", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, {false, 1000.0F}, {false, 1000.0F}},
    {"-1.5d-1", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, {false, -0.15F}, {false, -0.15F}},
    // 16 characters convert, 17 do not, whatever the digits.
    {"0000000000000012", 1, 26, {false, 12}, {false, 12}, {false, 12}, {false, 12.0F},
     {false, 12.0F}},
    {"00000000000000012", 1, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"#0000000000000012", 1, 26, {false, 12}, {false, 12}, {false, 12}, {false, 12.0F},
     {false, 12.0F}},
    // A field without text reads as one blank.
    {"1,,3", 2, 26, {false, 0}, I2_DEF, {false, 0}, {false, 0.0F}, R2_DEF},
    {"1,", 2, 26, {false, 0}, I2_DEF, {false, 0}, {false, 0.0F}, R2_DEF},
    {"''", 1, 26, {false, 0}, I2_DEF, {false, 0}, {false, 0.0F}, R2_DEF},
    // A field the line lacks but the scan allowed for.
    {"5", 2, 26, I_FAIL, I2_DEF, I4_FAIL, R_FAIL, R2_DEF},
    {"5", 3, 3, I_FAIL, I2_DEF, I4_FAIL, R_FAIL, R2_DEF},
    {"5", 4, 3, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"5", 27, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"5", 0, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    {"5", -1, 26, I_FAIL, I2_FAIL, I4_FAIL, R_FAIL, R2_FAIL},
    // A leading blank (quoted) gives the default, unless a "#" came first.
    {"' 5'", 1, 26, {false, 5}, I2_DEF, {false, 5}, {false, 5.0F}, R2_DEF},
    {"' x'", 1, 26, I_FAIL, I2_DEF, I4_FAIL, R_FAIL, R2_DEF},
    {"'# 5'", 1, 26, {false, 5}, {false, 5}, {false, 5}, {false, 5.0F}, {false, 5.0F}},
};
// clang-format on

// Calls one typed-field routine as call(lerr, value), with lerr and value set to what the
// routine must change, and compares both with the outcome expected.
template <class T, class Call>
void expect_outcome(const char* routine, const std::string& where, const Outcome<T>& want,
                    Call call) {
    bool lerr = !want.err;
    // No row expects -1, so a routine that stores nothing is caught on success and on failure
    // alike.
    T value = static_cast<T>(-1);
    call(lerr, value);
    EXPECT_EQ(lerr, want.err) << routine << " " << where;
    EXPECT_EQ(value, want.value) << routine << " " << where;
}

TEST_F(Tokenizer, TypedFields) {
    for (const TypedCase& c : kTypedCases) {
        const std::string where = "[" + c.line + "] field " + std::to_string(c.ifld);
        util::reset_tokenizer();
        scan(c.line, c.mode);
        const std::string& line = c.line;
        const int16_t f = c.ifld;
        // One scan serves all five routines, which works because they leave the scan results as
        // they are; TypedFieldsLeaveStateAlone checks that.
        expect_outcome("PARSEI", where, c.parsei,
                       [&](bool& e, int16_t& v) { util::PARSEI(line, e, v, f); });
        expect_outcome("PARSI2", where, c.parsi2,
                       [&](bool& e, int16_t& v) { util::PARSI2(line, e, IDEF, v, f); });
        expect_outcome("PARSI4", where, c.parsi4,
                       [&](bool& e, int32_t& v) { util::PARSI4(line, e, v, f); });
        expect_outcome("PARSER", where, c.parser,
                       [&](bool& e, float& v) { util::PARSER(line, e, v, f); });
        expect_outcome("PARSR2", where, c.parsr2,
                       [&](bool& e, float& v) { util::PARSR2(line, e, RDEF, v, f); });
    }
}

TEST_F(Tokenizer, TypedFieldsLeaveStateAlone) {
    const std::string line = "7 #8 ' 9'";
    // The line has three fields and the limit is 5, so the loop from 0 to 6 meets every kind of
    // number: below the range, present, missing but allowed (4 and 5), and above the limit.
    scan(line, 5);
    const util::ParseState before = parse_state();
    bool lerr = true;
    int16_t i = 0;
    float r = 0;
    int32_t i4 = 0;
    char dest[8];
    int16_t lout = 0;
    for (int16_t f = 0; f <= 6; ++f) {
        util::PARSEI(line, lerr, i, f);
        util::PARSI2(line, lerr, 1, i, f);
        util::PARSI4(line, lerr, i4, f);
        util::PARSER(line, lerr, r, f);
        util::PARSR2(line, lerr, 1.0F, r, f);
        util::PARSE1(line, 8, lout, dest, f);
        util::PARSE2(line, 8, lout, dest, f);
    }
    const util::ParseState& s = parse_state();
    EXPECT_EQ(s.NFLD, before.NFLD);
    EXPECT_EQ(s.MAXFLD, before.MAXFLD);
    EXPECT_EQ(s.ISTART.v, before.ISTART.v);
    EXPECT_EQ(s.IFIRST.v, before.IFIRST.v);
    // The results are compared as whole arrays, so a change to a field the line lacks is noticed
    // too.
    EXPECT_EQ(s.ILAST.v, before.ILAST.v);
    EXPECT_EQ(s.HASTXT.v, before.HASTXT.v);
}

// ---------------------------------------------------------------------------------------
// Number conversion of up to 16 characters.

struct IntCase {
    const char* str;
    // The number of characters to convert, which need not be the length of str: "12A" with 2 is a
    // valid 12, and lengths below 1 or above 16 fail whatever the text.
    int16_t n;
    bool err16;
    int16_t value16;
    bool err32;
    int32_t value32;
};

constexpr int16_t KEEP16 = 77;  // the value before the call, kept on failure
constexpr int32_t KEEP32 = 77;

// Blanks are skipped wherever they stand, so "1 2" is 12 and a wholly blank text is 0. A comma
// ends the number, which makes "1,5" a 1, but a letter is an error. The range is that of the
// target: -32769 fails for 16 bits and converts for 32, while 2147483648 is one too large for
// both.
const IntCase kIntCases[] = {
    {"-12", 3, false, -12, false, -12},
    {"1 2", 3, false, 12, false, 12},
    {"  +5  ", 6, false, 5, false, 5},
    {"12A", 3, true, KEEP16, true, KEEP32},
    {"12A", 2, false, 12, false, 12},
    {"1,5", 3, false, 1, false, 1},
    {"                ", 16, false, 0, false, 0},
    {"40000", 5, true, KEEP16, false, 40000},
    {"-32768", 6, false, -32768, false, -32768},
    {"-32769", 6, true, KEEP16, false, -32769},
    {"-2147483648", 11, true, KEEP16, false, INT32_MIN},
    {"2147483648", 10, true, KEEP16, true, KEEP32},
    {"0000000000012345", 16, false, 12345, false, 12345},
    {"12", 17, true, KEEP16, true, KEEP32},
    {"12", 0, true, KEEP16, true, KEEP32},
    {"12", -1, true, KEEP16, true, KEEP32},
    // The text handed over may be shorter than N: the rest counts as blanks.
    {"7", 4, false, 7, false, 7},
};

TEST(Conversion, Integers) {
    for (const IntCase& c : kIntCases) {
        // Starts as the opposite of the expected result, so a routine that does not set the flag
        // fails the row.
        bool lerr = !c.err16;
        int16_t v16 = KEEP16;
        util::INTV(lerr, c.n, c.str, v16);
        EXPECT_EQ(lerr, c.err16) << "INTV [" << c.str << "] " << c.n;
        EXPECT_EQ(v16, c.value16) << "INTV [" << c.str << "] " << c.n;

        // Turned round again for the second routine, since INTV has changed the flag and the two
        // may differ in their outcome, as for 40000.
        lerr = !c.err32;
        int32_t v32 = KEEP32;
        util::INTV4(lerr, c.n, c.str, v32);
        EXPECT_EQ(lerr, c.err32) << "INTV4 [" << c.str << "] " << c.n;
        EXPECT_EQ(v32, c.value32) << "INTV4 [" << c.str << "] " << c.n;
    }
}

// The exponent may be marked by E or D in either case, or by its sign alone: "3-2" is 3 times 10
// to the power -2, 0.03. A point without digits is 0, even with a letter after it, but a letter
// after digits is an error, as in "2.5x". "1E39" fails because the largest float is about 3.4E38.
struct RealCase {
    const char* str;
    int16_t n;
    bool err;
    float value;
};

constexpr float KEEPR = 77.0F;

// clang-format off
const RealCase kRealCases[] = {
    {"2.5", 3, false, 2.5F},
    {".", 1, false, 0.0F},
    {".x", 1, false, 0.0F},
    {"1E3", 3, false, 1000.0F},
    {"1e3", 3, false, 1000.0F},
    {"-4D-1", 5, false, -0.4F},
    {"3-2", 3, false, 0.03F},
    {"1 . 5", 5, false, 1.5F},
    {"12", 2, false, 12.0F},
    {"   ", 3, false, 0.0F},
    {"0.1", 3, false, 0.1F},
    {"2.5x", 4, true, KEEPR},
    {"1E39", 4, true, KEEPR},
    {"2.5", 0, true, KEEPR},
    {"2.5", 17, true, KEEPR},
};
// clang-format on

TEST(Conversion, Reals) {
    for (const RealCase& c : kRealCases) {
        bool lerr = !c.err;
        float v = KEEPR;
        util::REALV(lerr, c.n, c.str, v);
        EXPECT_EQ(lerr, c.err) << "REALV [" << c.str << "] " << c.n;
        // Compares exactly, without a tolerance: a text such as "0.1" must give the very float the
        // compiler makes of 0.1F.
        EXPECT_EQ(v, c.value) << "REALV [" << c.str << "] " << c.n;
    }
}

// ---------------------------------------------------------------------------------------
// Clock values and minute counts.

TEST(Clock, MinutesFromClock) {
    // A clock value is days * 10000 + hours * 100 + minutes: 20930 is 2 days 09:30, or 2 * 1440 +
    // 9 * 60 + 30 = 3450 minutes. Hours over 23 and minutes over 59 are simply counted, so 2400 is
    // 1440 and 175 is 60 + 75 = 135. A negative clock gives the negative count.
    struct Case {
        int32_t clock;
        int16_t minutes;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0},       {1015, 615},     {20930, 3450},     {52359, 8639},     {2400, 1440},
        {1, 1},       {175, 135},      {-130, -90},       {-20930, -3450},
        // 22 days 18:07 is the largest count that fits; beyond it the low 16 bits.
        {221807, 32767},  {221808, -32768},  {221809, -32767},
        // Low 16 bits of the 32-bit count: 65536 minutes is day 45, 12:16.
        {451216, 0},
        // Day 214748, 36:47: 309239327 minutes, whose low 16 bits are -25057.
        {INT32_MAX, -25057},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(util::MCLK(c.clock), c.minutes) << c.clock;
}

TEST(Clock, ClockFromMinutes) {
    // The way back splits off whole days first: 3450 minutes are 2 days and 570 minutes, or 09:30,
    // giving 20930. A negative count is split by its size and the sign put before the whole, so
    // -90 is -130. That must also work for -32768, whose size does not fit in 16 bits.
    struct Case {
        int16_t minutes;
        int32_t clock;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0},          {615, 1015},    {3450, 20930},  {5760, 40000},     {59, 59},
        {60, 100},       {1439, 2359},   {-90, -130},    {-3450, -20930},
        {32767, 221807}, {-32768, -221808},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(util::CLKM(c.minutes), c.clock) << c.minutes;
}

TEST(Clock, RoundTripForEveryMinuteCount) {
    // The counter is wider than the values tested: a 16-bit one could not pass INT16_MAX, and the
    // loop would not end. Only this order of the two calls gives back its argument, since MCLK
    // also takes clocks such as 175 that CLKM does not produce.
    for (int32_t n = INT16_MIN; n <= INT16_MAX; ++n) {
        const auto m = static_cast<int16_t>(n);
        // ASSERT ends the test at the first mismatch, where EXPECT could report up to 65536 of
        // them.
        ASSERT_EQ(util::MCLK(util::CLKM(m)), m) << n;
    }
}

}  // namespace
