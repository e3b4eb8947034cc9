// The plot-file reader of pkdtool, in-process: each kind of line and what it gives, the same
// file edited by hand (line ends, blanks, letter case), and the lines it does not understand,
// each a warning with its line number.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/site.h"
#include "tools/pkdtool/plotfile/SplReader.h"

namespace {

using pkdtool::read_spl;
using pkdtool::SplFile;
using pkdtool::SplSeries;
using pkdtool::SplWarning;

// Passes short texts and one stored plot file to read_spl and checks the SplFile and the warnings
// that come back. Input expected to parse cleanly goes through read_quietly, which turns a warning
// into a non-fatal test failure and still returns the file, so the field checks run as well. The
// first test checks single fields, the second flattens the whole result with summary and compares
// edited copies with the unedited reading. The last test calls read_spl directly, because there
// the warnings are the expected result. Nothing is shared between the tests, so their order does
// not matter.
SplFile read_quietly(const std::string& text) {
    std::vector<SplWarning> warnings;
    SplFile f = read_spl(text, warnings);
    for (const SplWarning& w : warnings) ADD_FAILURE() << "line " << w.line << ": " << w.text;
    return f;
}

// Every kind of line, alone or after the block it belongs to, and what it gives.
TEST(SplReader, EachKindOfLine) {
    // text is a complete input, so line numbers in check count from its first character.
    // understood is the number of recognised lines; blank ones add to the line numbers but not to
    // this count.
    struct Case {
        const char* name;
        std::string text;
        int understood;
        std::function<void(const SplFile&)> check;
    };
    // Gives the checks the single series they look at. ASSERT macros cannot be used in a function
    // that returns a value, so a wrong shape is reported with ADD_FAILURE and an empty series is
    // returned. That series is static because the caller keeps the reference after the call.
    const auto data = [](const SplFile& f) -> const SplSeries& {
        static const SplSeries none;
        if (f.blocks.size() != 1 || f.blocks[0].series.size() != 1) {
            ADD_FAILURE() << "one block of one series expected";
            return none;
        }
        return f.blocks[0].series[0];
    };
    const Case cases[] = {
        {"x label", "#XLABEL Time (minutes)", 1,
         [](const SplFile& f) { EXPECT_EQ(f.xlabel, "Time (minutes)"); }},
        {"y label, its inner blanks kept", "#ylabel   a  b  ", 1,
         [](const SplFile& f) { EXPECT_EQ(f.ylabel, "a  b"); }},
        {"empty label", "#XLABEL", 1, [](const SplFile& f) { EXPECT_EQ(f.xlabel, ""); }},
        {"x digits", "#XDIG 0", 1,
         [](const SplFile& f) {
             EXPECT_EQ(f.xdig, 0);
             // A directive that is absent leaves its optional empty, which keeps an explicit 0
             // distinct from no setting at all.
             EXPECT_FALSE(f.ydig);
         }},
        {"y digits with a sign", "#YDIG +9", 1, [](const SplFile& f) { EXPECT_EQ(f.ydig, 9); }},
        {"x min with a point", "#XMIN 0.", 1, [](const SplFile& f) { EXPECT_EQ(f.xmin, 0.0); }},
        {"x max, blanks before it", "#XMAX   420", 1,
         [](const SplFile& f) {
             EXPECT_EQ(f.xmax, 420.0);
             EXPECT_FALSE(f.xmin);
         }},
        {"x min, negative with an exponent", "#XMIN -1.5e3", 1,
         [](const SplFile& f) { EXPECT_EQ(f.xmin, -1500.0); }},
        {"no warnings", "#NOWARN", 1, [](const SplFile&) {}},
        {"labels", "#LAB 2", 1, [](const SplFile&) {}},
        {"data source", "%D1 PELK ABC123", 1,
         [](const SplFile& f) {
             // ASSERT here leaves the lambda only, so later cases still run after a failure.
             ASSERT_EQ(f.runs.size(), 1u);
             EXPECT_EQ(f.runs.at(1).text, "ABC123");
             EXPECT_EQ(f.runs.at(1).line, 1);
             EXPECT_TRUE(f.models.empty());
         }},
        {"data source in small letters", "%d2 pelk  run x ", 1,
         [](const SplFile& f) { EXPECT_EQ(f.runs.at(2).text, "run x"); }},
        {"model sources", "%C1 CALC ABC123A;MODA\n%C12 CALC ABC123B;MODB", 2,
         [](const SplFile& f) {
             ASSERT_EQ(f.models.size(), 2u);
             EXPECT_EQ(f.models.at(1).text, "ABC123A;MODA");
             // Sources are keyed by the number written after %C or %D, not by position: the second
             // source here is found under 12.
             EXPECT_EQ(f.models.at(12).text, "ABC123B;MODB");
             EXPECT_EQ(f.models.at(12).line, 2);
         }},
        {"species block, its title the name", "\n* O3      ", 1,
         [](const SplFile& f) {
             ASSERT_EQ(f.blocks.size(), 1u);
             EXPECT_EQ(f.blocks[0].name, "O3");
             EXPECT_EQ(f.blocks[0].title, "O3");
             EXPECT_EQ(f.blocks[0].line, 2);
         }},
        {"title", "* O3\nTITLE ABC123: O3   ", 2,
         [](const SplFile& f) { EXPECT_EQ(f.blocks.at(0).title, "ABC123: O3"); }},
        {"title of the last block", "* O3\n* NO\ntitle  of NO", 3,
         [](const SplFile& f) {
             ASSERT_EQ(f.blocks.size(), 2u);
             // TITLE belongs to the latest block, so the earlier one keeps its name as title.
             EXPECT_EQ(f.blocks[0].title, "O3");
             EXPECT_EQ(f.blocks[1].title, "of NO");
         }},
        {"data series as written", "* O3\nA %D1 'O3          3 1' Side 1", 2,
         [&](const SplFile& f) {
             // The written form of the quoted field is fixed columns: eight for the name, five for
             // the identifier set to the right, a blank and one digit for the side. Here O3 and
             // six blanks fill the name, four blanks and 3 the identifier, and 1 is the side.
             const SplSeries& s = data(f);
             EXPECT_EQ(s.kind, SplSeries::Kind::Data);
             EXPECT_EQ(s.line, 2);
             EXPECT_EQ(s.key, "A");
             EXPECT_EQ(s.source, 1);
             EXPECT_EQ(s.name, "O3");
             // name_bytes keeps the name's full width with its padding, while name is trimmed.
             EXPECT_EQ(s.name_bytes, "O3      ");
             EXPECT_FALSE(s.instrument_overflow);
             EXPECT_EQ(s.instrument, 3);
             EXPECT_EQ(s.side, 1);
             EXPECT_EQ(s.label, "Side 1");
         }},
        {"data series of one side", "* O3\nB %D2 'O3      -9999' the label ", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             EXPECT_EQ(s.source, 2);
             EXPECT_EQ(s.instrument, -9999);
             // The field ends after the identifier's five columns, and a side that is not given
             // reads as 0.
             EXPECT_EQ(s.side, 0);
             EXPECT_EQ(s.label, "the label");
         }},
        {"data series of an identifier that did not fit", "* O3\nA %D1 'O3      ***** 2'", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             // Five asterisks fill the identifier's columns in place of a number. This sets the
             // flag and leaves instrument at 0, so code that uses instrument has to look at the
             // flag first.
             EXPECT_TRUE(s.instrument_overflow);
             EXPECT_EQ(s.instrument, 0);
             EXPECT_EQ(s.side, 2);
             EXPECT_EQ(s.label, "");
         }},
        {"data series, its name's columns as they stand", "* O3\nA %D1 '  O3 x      3 1'", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             EXPECT_EQ(s.name, "O3 x");
             // Only the columns can tell that the inner blank belongs to the name: split at
             // blanks, this field would have four words. Leading blanks stay in name_bytes too.
             EXPECT_EQ(s.name_bytes, "  O3 x  ");
             EXPECT_EQ(s.instrument, 3);
         }},
        {"data series edited by hand", "* O3\nA %D1 ' O3  3 1 ' Side 1", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             EXPECT_EQ(s.name, "O3");
             // This field no longer fits the columns and is taken as words. The name is then moved
             // to the left and padded to eight, which gives the same bytes as the written form.
             EXPECT_EQ(s.name_bytes, "O3      ");
             EXPECT_EQ(s.instrument, 3);
             EXPECT_EQ(s.side, 1);
         }},
        {"data series edited by hand, a long name", "* X\nA %D1 'LONGNAME9 -12' ", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             // Cut by columns, this field would give LONGNAME and the identifier "9 -12", which is
             // no number. Read as words, the nine-character name is neither cut nor padded.
             EXPECT_EQ(s.name_bytes, "LONGNAME9");
             EXPECT_EQ(s.instrument, -12);
             EXPECT_EQ(s.side, 0);
         }},
        {"model series", "* O3\n1 %C1 O3       MODA (1)", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             EXPECT_EQ(s.kind, SplSeries::Kind::Model);
             EXPECT_EQ(s.key, "1");
             EXPECT_EQ(s.source, 1);
             EXPECT_EQ(s.name, "O3");
             EXPECT_EQ(s.label, "MODA (1)");
         }},
        {"model series without a label", "* O3\n12 %c3 NO2", 2,
         [&](const SplFile& f) {
             const SplSeries& s = data(f);
             EXPECT_EQ(s.key, "12");
             EXPECT_EQ(s.source, 3);
             EXPECT_EQ(s.name, "NO2");
             EXPECT_EQ(s.label, "");
         }},
        {"blank lines", "\n   \n\t\r\n", 0,
         [](const SplFile& f) { EXPECT_TRUE(f.blocks.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplFile f = read_quietly(c.text);
        EXPECT_EQ(f.understood, c.understood);
        c.check(f);
    }
}

// The whole file as its fields, to compare two readings.
std::string summary(const SplFile& f) {
    // Line numbers are left out on purpose, since an edit that adds blank lines moves them without
    // changing the plot. An absent digit count shows as -1, which is outside the accepted 0 to 9.
    std::string s = "x=" + f.xlabel + "|y=" + f.ylabel +
                    "|xdig=" + std::to_string(f.xdig.value_or(-1)) +
                    "|ydig=" + std::to_string(f.ydig.value_or(-1)) +
                    "|xmin=" + std::to_string(f.xmin.value_or(-1)) +
                    "|xmax=" + std::to_string(f.xmax.value_or(-1)) + "\n";
    for (const auto& [n, r] : f.runs) s += "D" + std::to_string(n) + "=" + r.text + "\n";
    for (const auto& [n, r] : f.models) s += "C" + std::to_string(n) + "=" + r.text + "\n";
    for (const auto& b : f.blocks) {
        s += "* " + b.name + "|" + b.title + "\n";
        for (const SplSeries& x : b.series)
            s += x.key + (x.kind == SplSeries::Kind::Data ? " D" : " C") +
                 std::to_string(x.source) + "|" + x.name + "|" + x.name_bytes + "|" +
                 std::to_string(x.instrument) + "|" + std::to_string(x.instrument_overflow) + "|" +
                 std::to_string(x.side) + "|" + x.label + "\n";
    }
    return s + "understood " + std::to_string(f.understood);
}

// The file vaduvav writes, edited as a user edits it, reads as the same plot.
TEST(SplReader, AFileEditedByHandReadsTheSame) {
    const std::string written = testing_support::source_file("examples/expected/ABC123.SPL");
    // Most of the edits below search for CR LF, so a copy of the file with other line ends would
    // leave them nothing to change.
    ASSERT_NE(written.find("\r\n"), std::string::npos);
    const std::string want = summary(read_quietly(written));
    // Equal summaries prove little if both readings are empty, so one known series must be
    // present: key A, data source 1, name, padded name, instrument 3, no overflow, side 1 and
    // label.
    ASSERT_NE(want.find("A D1|O3|O3      |3|0|1|Side 1"), std::string::npos) << want;

    const auto replace = [](const std::string& s, const std::string& re, const std::string& by) {
        return std::regex_replace(s, std::regex(re), by);
    };
    // A data field of the written form, "'NAME    IIIII S'", as three words.
    const auto words = [&](const std::string& s) {
        // Turns 'O3          3 1' into 'O3 3 1'. The summary contains name_bytes, so the reader
        // has to restore the padding for the comparison to hold.
        return replace(s, "'(\\S+) *(-?\\d+) (\\d)'", "'$1 $2 $3'");
    };
    struct Edit {
        const char* name;
        std::function<std::string(const std::string&)> edit;
    };
    // An edit may change line ends, blanks, or the case of directive words, but not a value,
    // because the summaries are compared as exact text. Dropping the last line end cuts two
    // characters and relies on the file ending in CR LF.
    const Edit edits[] = {
        {"LF line ends", [&](const std::string& s) { return replace(s, "\r\n", "\n"); }},
        {"CR line ends", [&](const std::string& s) { return replace(s, "\r\n", "\r"); }},
        {"no line end after the last line",
         [](const std::string& s) { return s.substr(0, s.size() - 2); }},
        {"LF on some lines only",
         [&](const std::string& s) { return replace(s, "(\\* [^\r]*)\r\n", "$1\n"); }},
        {"trailing blanks removed",
         [&](const std::string& s) { return replace(s, " +\r\n", "\r\n"); }},
        {"trailing blanks and tabs added",
         [&](const std::string& s) { return replace(s, "\r\n", " \t \r\n"); }},
        {"blank lines added",
         [&](const std::string& s) { return replace(s, "\r\n", "\r\n  \r\n"); }},
        {"blanks between the words",
         [&](const std::string& s) {
             // The inner call widens the gap after a leading # or % word; ^ serves the first line,
             // which has no line end before it. The outer call puts a tab among the blanks before
             // the source of a series line, so "A %D1" becomes A, blank, tab, blank, %D1.
             return replace(replace(s, "(^|\n)([%#]\\w+) ", "$1$2   "), "(\\S) (%[DC]\\d)",
                            "$1 \t $2");
         }},
        {"blanks before the lines",
         [&](const std::string& s) { return replace(s, "(^|\n)", "$1  "); }},
        {"directive words in small letters",
         [&](const std::string& s) {
             std::string t = s;
             for (const char* k : {"NOWARN", "XLABEL", "YLABEL", "XDIG", "YDIG", "XMIN", "XMAX",
                                   "LAB", "PELK", "CALC", "TITLE"}) {
                 std::string lower = k;
                 // The shift by 'a' - 'A' holds only for capital letters, so a word added to the
                 // list must have no digits or signs.
                 for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
                 // The word boundaries keep a short word such as LAB from matching inside a longer
                 // one.
                 t = replace(t, std::string("\\b") + k + "\\b", lower);
             }
             return t;
         }},
        {"data fields as three words", words},
        {"data fields as three words, LF",
         [&](const std::string& s) { return words(replace(s, "\r\n", "\n")); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::string edited = e.edit(written);
        // Catches an edit whose pattern matched nothing, which would otherwise pass by comparing
        // the file with itself.
        ASSERT_NE(edited, written);
        EXPECT_EQ(summary(read_quietly(edited)), want);
    }
}

// Each line not understood is one warning with its line number and is passed over; the lines
// around it are read.
TEST(SplReader, LinesNotUnderstoodAreWarnedOfByLine) {
    struct Case {
        std::string line;  // the third line of a file, after a source and a block
        std::string warning;
    };
    // 104 characters, so a warning that quotes it shows the first 60 followed by "...".
    const std::string long_line = "ZZZ " + std::string(100, 'y');
    const std::string long_word(100, 'K');
    // Warnings quote the directive as typed, hence ydig in small letters. A number must be valid
    // as a whole and fit a double: 1,5 and 1e999 are both refused. The field of twelve blanks, 3,
    // blank and 1 fits the columns but has an empty name, so it is refused too.
    const Case cases[] = {
        {"#FOO 1", "directive #FOO not known"},
        {"#", "directive # not known"},
        {"#XDIG x", "XDIG needs a digit count from 0 to 9"},
        {"#XDIG 10", "XDIG needs a digit count from 0 to 9"},
        {"#ydig -1", "ydig needs a digit count from 0 to 9"},
        {"#YDIG", "YDIG needs a digit count from 0 to 9"},
        {"#XMIN abc", "XMIN needs a number"},
        {"#XMIN 1,5", "XMIN needs a number"},
        {"#XMAX 1e999", "XMAX needs a number"},
        {"#XMAX", "XMAX needs a number"},
        {"%D2 CALC X", "data source kind 'CALC' not known (PELK expected)"},
        {"%C2 PELK X", "model source kind 'PELK' not known (CALC expected)"},
        {"%C2", "model source kind '' not known (CALC expected)"},
        {"%D2 PELK", "source line without a source"},
        {"%D0 PELK X", "line not understood: %D0 PELK X"},
        {"%X1 PELK X", "line not understood: %X1 PELK X"},
        {"*", "species block without a name"},
        {"A %D1 O3 3 1", "data series without its 'NAME ID SIDE' field"},
        {"A %D1", "data series without its 'NAME ID SIDE' field"},
        {"A %D1 'O3 3 1", "data series field not closed by '"},
        {"A %D1 'O3 x 1'",
         "data series field 'O3 x 1' is not NAME, instrument identifier and side"},
        {"A %D1 'O3 3 -1'",
         "data series field 'O3 3 -1' is not NAME, instrument identifier and side"},
        {"A %D1 'O3 3 1 9'",
         "data series field 'O3 3 1 9' is not NAME, instrument identifier and side"},
        {"A %D1 'O3'", "data series field 'O3' is not NAME, instrument identifier and side"},
        {"A %D1 ''", "data series field '' is not NAME, instrument identifier and side"},
        {"A %D1 '            3 1'",
         "data series field '            3 1' is not NAME, instrument identifier and side"},
        {"1 %C1", "model series without a species name"},
        {"hello world", "line not understood: hello world"},
        {"O3 0.1 0.2", "line not understood: O3 0.1 0.2"},
        {long_line, "line not understood: " + long_line.substr(0, 60) + "..."},
        // What the line quotes, at most 60 characters of it.
        {"#" + long_word, "directive #" + long_word.substr(0, 60) + "... not known"},
        {"%C1 " + long_word,
         "model source kind '" + long_word.substr(0, 60) + "...' not known (CALC expected)"},
        {"A %D1 '" + long_line + "'", "data series field '" + long_line.substr(0, 60) +
                                          "...' is not NAME, instrument identifier and side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = "%D1 PELK RUN\r\n* O3\r\n" + c.line + "\r\nA %D1 'O3 3 1' x\r\n";
        std::vector<SplWarning> warnings;
        const SplFile f = read_spl(text, warnings);
        // Stops the test before warnings[0] is read from an empty list.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].line, 3);
        EXPECT_EQ(warnings[0].text, c.warning);
        EXPECT_EQ(f.understood, 3);
        ASSERT_EQ(f.blocks.size(), 1u);
        ASSERT_EQ(f.blocks[0].series.size(), 1u);
        EXPECT_EQ(f.blocks[0].series[0].line, 4);
        EXPECT_EQ(f.runs.at(1).text, "RUN");
    }

    // Lines before the first block that belong inside one, each counted on any line end.
    std::vector<SplWarning> warnings;
    const SplFile f = read_spl("TITLE x\nA %D1 'O3 3 1'\r1 %C1 O3\r\n\r\n#XDIG z\n", warnings);
    EXPECT_EQ(f.understood, 0);
    const std::vector<std::pair<int, std::string>> want = {
        {1, "TITLE line before the first species block"},
        {2, "series line before the first species block"},
        {3, "series line before the first species block"},
        {5, "XDIG needs a digit count from 0 to 9"}};
    ASSERT_EQ(warnings.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(warnings[i].line, want[i].first);
        EXPECT_EQ(warnings[i].text, want[i].second);
    }
}

}  // namespace
