// End-to-end tests of pkdtool make, and of the capacities as make, dump and export see
// them: each run as a process in a fresh site directory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tests/support/pkdtool_runs.h"
#include "tests/support/site.h"
#include "tools/pkdtool/run/RunJson.h"
#include "tools/pkdtool/text/Json.h"

namespace {

using pelk::Framing;
using testing_support::as_string;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::small_run;

// Each count beyond what vaduvav reads: make warns naming the member and refuses with
// --strict; dump and export show the file within the capacities with the same warning, and
// dump --json describes it as written, so that make builds it again.
TEST(PkdtoolCapacities, BeyondTheCapacitiesThroughMakeDumpAndExport) {
    // One row of the table: a change that enlarges the small run, and the message it must lead to.
    // The whole of standard error is compared with that one message, so grow has to cross a single
    // limit; a second one crossed would add text and fail the row.
    struct Case {
        const char* name;
        std::function<void(pelk::RunDescription&)> grow;
        const char* warning;
        // Chooses the ending of the message from dump and export: true adds "; shown within it",
        // false leaves the text as make gives it.
        bool refused;  // by vaduvav's reader
    };
    const Case cases[] = {
        {"401 values",
         [](auto& d) {
             // The time set stops at 400, its limit, so the channel's 401 values are the one count
             // beyond a limit. With 401 times the message on timesets[0].M would be due as well,
             // as in the next row.
             d.timesets[0].times.resize(400, 11000);
             d.channels[0].values.resize(401, 1.0f);
         },
         "channels[0].CHNPT: 401 values, beyond the 400 (MAXN) vaduvav reads: its reader refuses "
         "the file",
         true},
        {"401 times", [](auto& d) { d.timesets[0].times.resize(401, 11000); },
         "timesets[0].M: 401 times, beyond the 400 (MAXN) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"81 channels", [](auto& d) { d.channels.resize(81, d.channels[0]); },
         "header.NCHAN: 81 channels, beyond the 80 (MAXC) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"41 time sets", [](auto& d) { d.timesets.resize(41, d.timesets[0]); },
         "header.NTSET: 41 time sets, beyond the 40 (MAXT) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"46 SDIST pairs", [](auto& d) { d.sdist.resize(46); },
         "header.NSDIST: 46 SDIST pairs, beyond the 45 (MAXSD) vaduvav reads: its reader refuses "
         "the file",
         true},
        {"21 instruments", [](auto& d) { d.instruments.resize(21, d.instruments[0]); },
         "header.NINST: 21 instruments, beyond the 20 (MAXINST) vaduvav reads: its reader "
         "refuses the file",
         true},
        {"11 parameters",
         [](auto& d) {
             d.aux2 = {{1, {}, std::vector<pelk::AuxParam>(11)}};
         },
         "aux2[0].N: 11 parameters, beyond the 10 (MAXAUX) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"101 flag pairs",
         [](auto& d) {
             // The pairs added name point 1, which the channel has, so the row tests their number
             // and not their range.
             d.channels[1].flags.resize(101, {1, "AA"});
         },
         "channels[1].CHNFLG: 101 flag pairs, beyond the 100 (MAXFLG) vaduvav reads: its reader "
         "keeps the first 100",
         false},
        {"a flag at point 99",
         [](auto& d) {
             // The channel's two flags make this one flags[2], counted from 0, while the points in
             // the message are counted from 1.
             d.channels[1].flags.push_back({99, "ZZ"});
         },
         "channels[1].flags[2].point: point 99 is outside the channel's points 1 to 3: its reader "
         "ignores the pair",
         false},
        {"a 100-character comment", [](auto& d) { d.comments[0].text = std::string(100, 'c'); },
         "comments[0].CMTLEN: 100 characters, beyond the 80 (MAXCMT) vaduvav reads: its reader "
         "keeps the first 80",
         false},
    };
    Site site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new small run, so one row's growth cannot carry over into the
        // next.
        pelk::RunDescription d = small_run();
        c.grow(d);
        site.write("D.json", pkdtool::write_json(
                                 pkdtool::to_json(pkdtool::Description{Framing::Counted, d})));
        const std::string warning = std::string("pkdtool: D.json: warning: ") + c.warning + "\n";
        // S.PKD is asked for under --strict alone, so its absence shows in each row that the
        // refusal came before any file was left.
        const RunResult strict = pkdtool(site, {"make", "--strict", "D.json", "S.PKD"});
        EXPECT_EQ(strict.status, 2);
        EXPECT_FALSE(site.exists("S.PKD"));
        const RunResult make = pkdtool(site, {"make", "D.json", "R.PKD"});
        EXPECT_EQ(make.status, 0);
        EXPECT_EQ(make.err, warning);
        // The file must hold the oversized run byte for byte: make warns about the excess but does
        // not clip it.
        EXPECT_EQ(site.read("R.PKD"), as_string(pelk::write_pkd(d)));

        // vaduvav refuses it or clips it; dump and export show it either way.
        const std::string shown = std::string("pkdtool: R.PKD: warning: ") + c.warning +
                                  (c.refused ? "; shown within it" : "") + "\n";
        const RunResult dump = pkdtool(site, {"dump", "R.PKD"});
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.err, shown);
        EXPECT_NE(dump.out.find("\nchannels\n"), std::string::npos);
        const RunResult exported = pkdtool(site, {"export", "R.PKD"});
        EXPECT_EQ(exported.status, 0);
        EXPECT_EQ(exported.err, shown);
        // The row of O3's first point, which none of the changes touches; it must survive whether
        // the excess is cut off or merely reported.
        EXPECT_NE(exported.out.find("1,O3,1,0,1,1,1,1,10800,0,1,\r\n"), std::string::npos)
            << exported.out.substr(0, 300);
        const RunResult json = pkdtool(site, {"dump", "--json", "R.PKD"});
        EXPECT_EQ(json.status, 0);
        // Both names are "-", so make reads the description from standard input, here the text
        // dump has just written, and puts the run file on standard output. Equality with R.PKD
        // shows that dump --json kept the excess that the plain dump left out.
        const RunResult again = pkdtool(site, {"make", "-", "-"}, &json.out);
        EXPECT_TRUE(again.out == site.read("R.PKD")) << c.name;
    }
}

// The reader's old RunID note, with what it means, once per command; --quiet leaves it out.
TEST(PkdtoolCapacities, TheOldRunIdNoteSaysWhatItMeansOnce) {
    Site site;
    pelk::RunDescription d = small_run();
    // 5123 reads as 50123: a zero goes in after the first digit.
    d.RUNNUM = 5123;
    site.write("R.PKD", pelk::write_pkd(d));
    const std::string note =
        "pkdtool: R.PKD: Note:  This run has old RunID format. RUNNUM 5123 is in the old form and "
        "reads as 50123; vaduvav writes nothing that depends on it (the plot file names the run "
        "by the identifier typed)\n";
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"dump"}, {"dump", "--json"}, {"export"}}) {
        SCOPED_TRACE(testing::PrintToString(command));
        // Two copies of the same words, one with --quiet, each ending in the file name. Comparing
        // the whole of standard error also proves "once", since a repeated note would make it
        // longer than expected.
        std::vector<std::string> args = command, quiet = command;
        args.push_back("R.PKD");
        quiet.push_back("--quiet");
        quiet.push_back("R.PKD");
        EXPECT_EQ(pkdtool(site, args).err, note);
        EXPECT_EQ(pkdtool(site, quiet).err, "");
    }
}

// A value null in a description is the missing-value marker.
TEST(PkdtoolCapacities, MakeTakesNullAsTheMissingValue) {
    Site site;
    site.write("D.json",
               std::string("{\"channels\": [{\"CHNAME\": \"O3\", \"values\": [1, null]}]}"));
    ASSERT_EQ(pkdtool(site, {"make", "D.json", "R.PKD"}).status, 0);
    pelk::RunDescription d;
    pelk::Channel c;
    c.CHNAME = "O3";
    // The expected run sets just the name and the two values, like the JSON, so equal bytes also
    // show that members left out of a description take the structures' defaults.
    c.values = {1.0f, pelk::MISSING};
    d.channels = {c};
    EXPECT_EQ(site.read("R.PKD"), as_string(pelk::write_pkd(d)));
}

}  // namespace
