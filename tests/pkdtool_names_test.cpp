// Names as the user types them: a name of a plot file or a run is code page bytes, a name on
// the command line or in a results file's header is UTF-8, and the two name the same block
// when they stand for the same characters; every message on standard error is UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;

using Words = std::vector<std::string>;

// Whether every byte of s belongs to a whole UTF-8 sequence.
bool utf8(const std::string& s) {
    // The loop has no step of its own: next_code_point moves i past what it has read, and at keeps
    // where that sequence began.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        // 0xFFFD can mean bytes that form no character, or a replacement character really present
        // in the text. Comparing the three bytes at the start tells them apart: a lone 0xE0 fails
        // here, while a message that itself holds the replacement character passes.
        if (pkdtool::next_code_point(s, i) == 0xFFFD && s.compare(at, 3, pkdtool::REPLACEMENT) != 0)
            return false;
    }
    return true;
}

// A one-sided run RUN1 from 09:00 with α-PINENE as code page 437 writes it (the byte 0xE0,
// then "-PINENE": 8 bytes) and O3, every 10 minutes to 09:30; vaduvav plots both with model
// MODA. RUN2 has only O3; RUN3 is RUN1 without α-PINENE's units code, which the reader
// names in a message.
struct AlphaSite {
    Site site;
    std::string csv;  // the results file of %C1 in results/, by --calc-dir's rule

    // The three runs are made from one description that is changed step by step, so the order
    // matters: RUN1 is written whole, RUN3 after the units code is cleared, RUN2 after the channel
    // is erased. Checks here are EXPECT, because googletest's ASSERT macros return from the
    // function and cannot be used in a constructor.
    AlphaSite() {
        pelk::RunDescription d;
        d.CLKA = 10900;
        d.CLKB = 11000;
        d.timesets = {pelk::TimeSet{{}, sample::every(900, 930, 10)}};
        // The escape \xE0 ends at the hyphen because that is no hexadecimal digit; a name going on
        // with a digit or a letter from A to F would be swallowed by it. The same byte is α in
        // code page 437 and à in Latin-1, which the --encoding cases rely on.
        d.channels = {sample::channel("\xE0-PINENE", 1, 1, 0, 1, {1, 2, 4, 5}),
                      sample::channel("O3", 1, 1, 0, 1, {0.1f, 0.2f, 0.3f, 0.4f})};
        site.write("RUN1.PKD", pelk::write_pkd(d));
        d.channels[0].CHUNIT = 0;
        site.write("RUN3.PKD", pelk::write_pkd(d));
        d.channels.erase(d.channels.begin());
        site.write("RUN2.PKD", pelk::write_pkd(d));
        // The species list has the same code page bytes as the run, so vaduvav finds the channel
        // by its name.
        site.write("PLTNAMES.LIS", "\xE0-PINENE\nO3\n");
        const RunResult v = site.run({"RUN1", "MODA"});
        EXPECT_EQ(v.status, 0) << v.out;
        const std::string spl = site.read("RUN1.SPL");
        const std::size_t at = spl.find("%C1 CALC ");
        // "%C1 CALC " is 9 characters long, so the source begins at at + 9 and runs to the line
        // end. RUN1;MODA becomes RUN1_MODA once ';' is replaced, and the file is RUN1_MODA.csv.
        csv = spl.substr(at + 9, spl.find_first_of("\r\n", at) - at - 9);
        std::replace(csv.begin(), csv.end(), ';', '_');
        csv += ".csv";
        site.mkdir("results");
    }
};

// Each case runs in a fresh site, its results file holding the header given; what the
// command wrote is a.svg for plot, standard output for the others.
TEST(NamesAsTyped, BlocksAndResultsColumnsByTheirCharacters) {
    // shows and lacks are searched for in the command's output, err in standard error. An empty
    // err is stricter than a filled one: it demands that nothing at all was written there.
    struct Case {
        const char* what;
        std::string header;  // of the results file, after "minutes,"
        Words args;
        int status;
        std::string err;  // what standard error holds; "": nothing
        Words shows, lacks;
        Words made;  // the files there are afterwards beyond those before
    };
    const std::string alpha = "\u03B1-PINENE", a_grave = "\u00E0-PINENE";
    // panel is the block's mark in the SVG. drawn is the mark of the series with key 1, the model
    // source %C1, so finding it shows that the results column was matched to the block.
    const std::string panel = "data-species=\"" + alpha + "\"", drawn = "data-key=\"1\"";
    const Case cases[] = {
        {"plot: --species and a column as typed",
         alpha + ",O3",
         {"plot", "RUN1.SPL", "--species", alpha},
         0,
         "",
         {panel, drawn},
         {"data-species=\"O3", "not drawn"},
         {"a.svg"}},
        {"plot: ASCII letters in either case",
         "\u03B1-pinene,O3",
         {"plot", "RUN1.SPL", "--species", "\u03B1-Pinene"},
         0,
         "",
         {panel, drawn},
         {"data-species=\"O3", "not drawn"},
         {"a.svg"}},
        {"plot: the code page --encoding names",
         a_grave + ",O3",
         {"plot", "RUN1.SPL", "--species", a_grave, "--encoding", "latin1"},
         0,
         "",
         {"data-species=\"" + a_grave + "\"", drawn},
         {"not drawn"},
         {"a.svg"}},
        {"plot: a name of another code page names no block",
         alpha + ",O3",
         {"plot", "RUN1.SPL", "--species", alpha, "--encoding", "latin1"},
         2,
         "pkdtool: RUN1.SPL: no species block '" + alpha + "'\n",
         {},
         {},
         {}},
        {"plot: a column named in code page bytes is not the name",
         "\xE0-PINENE,O3",
         {"plot", "RUN1.SPL"},
         0,
         "pkdtool: RUN1.SPL: line 14: no column " + alpha + " in results/RUN1_MODA.csv\n",
         {panel, "not drawn,", "no column " + alpha + " in"},
         {},
         {"a.svg"}},
        {"plot: a data line's name in a warning",
         alpha + ",O3",
         {"plot", "RUN1.SPL", "--run", "RUN2.PKD"},
         0,
         "pkdtool: RUN1.SPL: line 13: no channel " + alpha + " instrument 0 in RUN2.PKD\n",
         {panel},
         {},
         {"a.svg"}},
        {"plot: a line not understood",
         alpha + ",O3",
         {"plot", "EDIT.SPL"},
         0,
         "pkdtool: EDIT.SPL: line 19: line not understood: \u03B1?\n",
         {panel, drawn},
         {},
         {"a.svg"}},
        {"compare: --species and a column as typed",
         alpha + ",O3",
         {"compare", "RUN1.SPL", "--csv", "--species", alpha},
         0,
         "",
         {"\nRUN1," + alpha + ",,RUN1;MODA," + alpha + ",ppm,4,"},
         {"\nRUN1,O3,"},
         {}},
        {"compare: ASCII letters in either case",
         "\u03B1-pinene,O3",
         {"compare", "RUN1.SPL", "--csv", "--species", "\u03B1-pinene"},
         0,
         "",
         {"\nRUN1," + alpha + ",,RUN1;MODA," + alpha + ",ppm,4,"},
         {"\nRUN1,O3,"},
         {}},
        {"compare: the blocks of the delta row",
         alpha + ",O3",
         {"compare", "RUN1.SPL", "--csv", "--ozone", alpha, "--no", "o3"},
         0,
         "",
         {"\nRUN1,\u0394(" + alpha + "-O3),,RUN1;MODA,\u0394(" + alpha + "-O3),ppm,4,"},
         {},
         {}},
        {"compare: a column named in code page bytes is not the name",
         "\xE0-PINENE,O3",
         {"compare", "RUN1.SPL", "--csv"},
         0,
         "pkdtool: RUN1.SPL: line 14: no column " + alpha + " in results/RUN1_MODA.csv\n",
         {"\nRUN1,O3,,RUN1;MODA,O3,ppm,4,"},
         {"\nRUN1," + alpha + ",,RUN1;MODA," + alpha + ",ppm,4,"},
         {}},
        {"compare: a name of another code page names no block",
         alpha + ",O3",
         {"compare", "RUN1.SPL", "--csv", "--species", alpha, "--encoding=latin1"},
         2,
         "pkdtool: RUN1.SPL: no species block '" + alpha + "'\n",
         {},
         {},
         {}},
        {"compare: a data line's name in a warning",
         alpha + ",O3",
         {"compare", "RUN1.SPL", "--csv", "--run", "RUN2.PKD"},
         0,
         "pkdtool: RUN1.SPL: line 13: no channel " + alpha + " instrument 0 in RUN2.PKD\n",
         {"\nRUN2.PKD," + alpha + ",,RUN1;MODA," + alpha + ",ppm,0,", "\nRUN2.PKD,O3,"},
         {},
         {}},
        {"compare: a line not understood",
         alpha + ",O3",
         {"compare", "EDIT.SPL", "--csv"},
         0,
         "pkdtool: EDIT.SPL: line 19: line not understood: \u03B1?\n",
         {"\nRUN1," + alpha + ",,RUN1;MODA," + alpha + ",ppm,4,"},
         {},
         {}},
        {"plot: the reader's message of the run the plot file names",
         alpha + ",O3",
         {"plot", "RUN3.SPL"},
         0,
         ": " + alpha + ", UNITS SET TO BLANK\n",
         {panel, drawn},
         {},
         {"a.svg"}},
        {"plot: the reader's message of the run --run names",
         alpha + ",O3",
         {"plot", "RUN1.SPL", "--run", "RUN3.PKD"},
         0,
         "pkdtool: RUN3.PKD: " + alpha + ", UNITS SET TO BLANK\n",
         {panel, drawn},
         {},
         {"a.svg"}},
        {"compare: the reader's message of the run the plot file names",
         alpha + ",O3",
         {"compare", "RUN3.SPL", "--csv"},
         0,
         ": " + alpha + ", UNITS SET TO BLANK\n",
         {"\nRUN3," + alpha + ",,RUN1;MODA," + alpha + ",ppm,4,"},
         {},
         {}},
        {"export: the reader's message in the code page --encoding names",
         alpha + ",O3",
         {"export", "RUN3.PKD", "--encoding", "latin1"},
         0,
         "pkdtool: RUN3.PKD: " + a_grave + ", UNITS SET TO BLANK\n",
         {"\nRUN3,1," + a_grave + ",1,0,1,"},
         {},
         {}},
        {"export: the name the others take",
         alpha + ",O3",
         {"export", "RUN1.PKD"},
         0,
         "",
         {"\nRUN1,1," + alpha + ",1,0,1,"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlphaSite a;
        // Two rows at 0 and 30 minutes span the run, so its four measured times lie within the
        // results. That is where the 4 in the expected compare rows comes from; RUN2, which has no
        // α-PINENE, gives 0.
        a.site.write("results/" + a.csv, "minutes," + c.header + "\n0,1,0.1\n30,5,0.4\n");
        const std::string spl = a.site.read("RUN1.SPL");
        a.site.write("EDIT.SPL", spl + "\xE0?\n");
        std::string run3 = spl;
        // The text replaced has 13 characters, as has the new one. Only the %D1 line changes: the
        // model source is still RUN1;MODA, so the results file found for RUN1 serves RUN3 too.
        run3.replace(run3.find("%D1 PELK RUN1"), 13, "%D1 PELK RUN3");
        a.site.write("RUN3.SPL", run3);
        // Listed after the inputs are written, so that whatever is new afterwards came from the
        // command under test.
        const Words before = a.site.list();
        Words args = c.args;
        if (args[0] == "plot") args.insert(args.end(), {"-o", "a.svg"});
        // Export draws no model results, so it gets no --calc-dir; plot and compare look there for
        // RUN1_MODA.csv.
        if (args[0] != "export") args.insert(args.end(), {"--calc-dir", "results"});
        const RunResult r = pkdtool(a.site, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        // Checked in each case, the quiet and the failing ones included: a name copied raw from a
        // run or plot file would leave a bare 0xE0 here.
        EXPECT_TRUE(utf8(r.err)) << r.err;
        // A plot that was refused leaves no a.svg, and the search then falls back to standard
        // output.
        const std::string out = a.site.exists("a.svg") ? a.site.read("a.svg") : r.out;
        for (const std::string& s : c.shows) EXPECT_NE(out.find(s), std::string::npos) << s;
        for (const std::string& s : c.lacks) EXPECT_EQ(out.find(s), std::string::npos) << s;
        Words want = before;
        want.insert(want.end(), c.made.begin(), c.made.end());
        // The new names are appended at the end, so the list has to be sorted again before it can
        // equal the site's own listing.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(a.site.list(), want);
    }
}

}  // namespace
