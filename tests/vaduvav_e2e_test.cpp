// End-to-end tests of the built program: each case runs vaduvav in a fresh site directory
// and pins its exit status, standard output and error bytes, and the files it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tests/support/site.h"
#include "vaduvav/Version.h"

namespace {

using testing_support::console;
using testing_support::RunResult;
using testing_support::Site;

// The complete standard output for a call without a usable run identifier and for --help. It is
// compared byte for byte, so the CR LF before the first line and the one after the last belong to
// it.
const std::string USAGE =
    "\r\nProduces .SPL file for run.\r\nUse:  VADUVAV runid [model1 model2 ... model8]"
    "\r\nOutput to runid.SPL.\r\n";

// Builds the text of a plot file or part of one: each record, the last included, gets its own CR
// LF, so results can be joined with + and no separator. Unlike console output, nothing precedes
// the first record; {"a", "b"} gives "a\r\nb\r\n".
std::string lines(std::initializer_list<std::string> records) {
    std::string s;
    for (const std::string& r : records) s += r + "\r\n";
    return s;
}

// A plotworthy channel: two values after the run start of 10:15.
pelk::Channel channel(const std::string& name, int16_t side, int16_t pri = 1, int16_t inst = 1) {
    pelk::Channel c;
    c.CHNAME = name;
    c.CHSIDE = side;
    c.CHPRI = pri;
    c.CHINST = inst;
    c.CHTSET = 1;
    // One value for each of the times 1000, 1030 and 1100 in two_sided_run(). The first time lies
    // before the start at 1015, which leaves two values inside the run.
    c.values = {1.0f, 2.0f, 3.0f};
    return c;
}

// The base run that the other tests alter. Its clock times 1015 and 1615 are six hours apart,
// hence "#XMAX   360", and INSTID 3 is the 3 in "'O3          3 1'". The run has two sides, but
// only side 1 has a channel, so a plot of both sides shows data for side 1 alone unless a test
// adds a channel.
pelk::RunDescription two_sided_run() {
    pelk::RunDescription r;
    r.NSIDE = 2;
    r.CLKA = 1015;
    r.CLKB = 1615;
    r.timesets = {pelk::TimeSet{{}, {1000, 1030, 1100}}};
    pelk::Instrument i;
    i.INSTID = 3;
    i.INSTNM = "OZONE";
    r.instruments = {i};
    r.channels = {channel("O3", 1)};
    return r;
}

// The opening records for a run of 360 minutes, up to but not including the "%D1 PELK" record,
// which header() does include.
const std::string HEADER_360 =
    lines({"#NOWARN", "#XLABEL Time (minutes)", "#YLABEL Concentration (ppm)", "#XDIG 0", "#YDIG 3",
           "#XMIN 0.", "#XMAX   360", "#LAB 2"});

TEST(CommandLine, NoRunIdentifierGivesUsageAndStatus2) {
    // The first argument alone decides: missing, blank, starting with "!" or a comma, quoted with
    // a leading blank, or quoted and empty, it yields no identifier. A plausible name further on,
    // such as RUN1 or M1, is not used instead.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"   "}, {"!", "comment", "RUN1"}, {",RUN1", "M1"}, {"' RUN1'"}, {"''"}};
    for (const auto& args : cases) {
        Site site;
        RunResult r = site.run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, USAGE);
        EXPECT_EQ(r.err, "");
        // Nothing else is read or written: not even the configuration file.
        EXPECT_TRUE(site.list().empty());
    }
}

// --help (or -h) and --version as the only argument answer and end with 0; an empty first argument
// (a script's unset variable) is an empty run identifier, not a reason to take the next
// argument in its place.
TEST(CommandLine, HelpVersionAndAnEmptyFirstArgument) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"--help"}, 0, USAGE},
        {{"-h"}, 0, USAGE},
        {{"--version"}, 0, console({"vaduvav " VADUVAV_VERSION})},
        {{"", "MODA"}, 2, USAGE},
        {{""}, 2, USAGE},
    };
    for (const Case& c : cases) {
        // Reads args[0], so each case here needs at least one argument. The count tells the two
        // cases with an empty first argument apart.
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        Site site;
        // A run that could really be plotted under the second argument's name. If the empty first
        // argument were skipped, MODA would be found and new files would show up in the listing
        // below.
        site.write("MODA.PKD", pelk::write_pkd(two_sided_run()));
        const RunResult r = site.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        // The run file is still the only file: these calls end before the configuration file,
        // which a normal run creates, comes into being.
        EXPECT_EQ(site.list(), std::vector<std::string>{"MODA.PKD"});
    }
}

TEST(CompletePlotFile, TwoSidedRunSide1WithOneModel) {
    Site site;
    site.write("ABC123.PKD", pelk::write_pkd(two_sided_run()));
    site.write("PLTNAMES.LIS", "O3\r\n");
    // The final A selects side 1. The run file is found without it, as ABC123.PKD, while the plot
    // file's name, the title and the model source keep it.
    RunResult r = site.run({"ABC123A", "MODELX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, console({"File = ABC123A.SPL created."}));
    EXPECT_EQ(site.read("ABC123A.SPL"),
              HEADER_360 + lines({"%D1 PELK ABC123", "%C1 CALC ABC123A;MODELX", "* O3      ",
                                  "TITLE ABC123A: O3      ", "A %D1 'O3          3 1' Data",
                                  "1 %C1 O3       MODELX"}));
    // The configuration file was created empty; the scratch file is gone.
    EXPECT_EQ(site.list(), (std::vector<std::string>{"ABC123.PKD", "ABC123A.SPL", "MODELING.PRM",
                                                     "PLTNAMES.LIS"}));
    EXPECT_EQ(site.read("MODELING.PRM"), "");
}

// A site holding the run (as ABC123.PKD unless named otherwise) and a species list.
struct Job {
    // The defaults form a complete job that succeeds, so a test sets only the fields it is about.
    // The file name is not derived from the arguments: a test that changes the run identifier must
    // change runfile too.
    pelk::RunDescription run = two_sided_run();
    std::string runfile = "ABC123.PKD";
    std::string species = "O3\r\n";
    std::vector<std::string> args = {"ABC123A", "MODELX"};
};

struct JobResult {
    RunResult r;
    std::string spl;
    std::vector<std::string> files;
};

// Carries out one job in a site of its own. The site is local to this call, so the plot text and
// the file listing are copied into the result before it goes. The caller passes the plot file's
// name, since it depends on the sides of the run and the side letter.
JobResult run_job(const Job& job, const std::string& splname) {
    Site site;
    site.write(job.runfile, pelk::write_pkd(job.run));
    site.write("PLTNAMES.LIS", job.species);
    JobResult j;
    j.r = site.run(job.args);
    j.spl = site.read(splname);
    j.files = site.list();
    return j;
}

// The plot file's start through the data source record. An empty xmax_line drops that record
// altogether instead of leaving a blank line. The run is named without a side letter, even when
// the argument had one.
std::string header(const std::string& xmax_line, const std::string& run) {
    return lines({"#NOWARN", "#XLABEL Time (minutes)", "#YLABEL Concentration (ppm)", "#XDIG 0",
                  "#YDIG 3", "#XMIN 0."}) +
           (xmax_line.empty() ? "" : xmax_line + "\r\n") + lines({"#LAB 2", "%D1 PELK " + run});
}

// The model sources and the lines of a species block, by the sides of the run and the sides
// asked for: each case is one run of the program on the run of two_sided_run() with its
// channels replaced (when given).
TEST(PlotFile, ModelSourcesAndSpeciesBlocks) {
    struct Case {
        const char* what;
        std::vector<pelk::Channel> channels;  // empty: the run's own (O3 on side 1)
        int16_t nside;
        // The exact bytes of the species list. The cases use both CR LF and bare LF line ends.
        std::string species;
        std::vector<std::string> args;
        std::string spl;                   // the plot file's name
        std::vector<std::string> console;  // its records
        std::vector<std::string> body;     // the plot file after the header
    };
    // Eight model sources is the limit. One side may use all eight, and M9 is dropped without a
    // message; two sides get four models each, with a message when more are given. Side 2 is
    // numbered on from side 1, so with four models its first source is %C5, with two it is %C3.
    // When both sides are plotted, side 2 data keeps the letter B even if side 1 has none; a
    // single side uses A and the label Data.
    const Case cases[] = {
        {"one side with eight models, the ninth left out",
         {},
         2,
         "O3\r\n",
         {"ABC123A", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"},
         "ABC123A.SPL",
         {"File = ABC123A.SPL created."},
         {"%C1 CALC ABC123A;M1", "%C2 CALC ABC123A;M2", "%C3 CALC ABC123A;M3",
          "%C4 CALC ABC123A;M4", "%C5 CALC ABC123A;M5", "%C6 CALC ABC123A;M6",
          "%C7 CALC ABC123A;M7", "%C8 CALC ABC123A;M8", "* O3      ", "TITLE ABC123A: O3      ",
          "A %D1 'O3          3 1' Data", "1 %C1 O3       M1", "2 %C2 O3       M2",
          "3 %C3 O3       M3", "4 %C4 O3       M4", "5 %C5 O3       M5", "6 %C6 O3       M6",
          "7 %C7 O3       M7", "8 %C8 O3       M8"}},
        {"both sides with six models keep four, a second name doubles the model lines",
         {channel("O3", 1), channel("O3", 2, 1, 0)},
         2,
         "O3       OZONE\r\n",
         {"ABC123", "M1", "M2", "M3", "M4", "M5", "M6"},
         "ABC123.SPL",
         {"Only first 4 models will be in output file.", "File = ABC123.SPL created."},
         {"%C1 CALC ABC123A;M1",
          "%C2 CALC ABC123A;M2",
          "%C3 CALC ABC123A;M3",
          "%C4 CALC ABC123A;M4",
          "%C5 CALC ABC123B;M1",
          "%C6 CALC ABC123B;M2",
          "%C7 CALC ABC123B;M3",
          "%C8 CALC ABC123B;M4",
          "* O3      ",
          "TITLE ABC123: O3      ",
          "A %D1 'O3          3 1' Side 1",
          "B %D1 'O3          0 2' Side 2",
          "1 %C1 O3       M1 (1)",
          "1 %C1 OZONE    M1 (1)",
          "2 %C2 O3       M2 (1)",
          "2 %C2 OZONE    M2 (1)",
          "3 %C3 O3       M3 (1)",
          "3 %C3 OZONE    M3 (1)",
          "4 %C4 O3       M4 (1)",
          "4 %C4 OZONE    M4 (1)",
          "5 %C5 O3       M1 (2)",
          "5 %C5 OZONE    M1 (2)",
          "6 %C6 O3       M2 (2)",
          "6 %C6 OZONE    M2 (2)",
          "7 %C7 O3       M3 (2)",
          "7 %C7 OZONE    M3 (2)",
          "8 %C8 O3       M4 (2)",
          "8 %C8 OZONE    M4 (2)"}},
        {"a species on side 2 only has side 2's model lines",
         {channel("O3", 1), channel("NO", 2, 1, 1)},
         2,
         "O3\nNO       NOX\n",
         {"ABC123", "MA", "MB"},
         "ABC123.SPL",
         {"File = ABC123.SPL created."},
         {"%C1 CALC ABC123A;MA", "%C2 CALC ABC123A;MB", "%C3 CALC ABC123B;MA",
          "%C4 CALC ABC123B;MB", "* O3      ", "TITLE ABC123: O3      ",
          "A %D1 'O3          3 1' Side 1", "1 %C1 O3       MA (1)", "2 %C2 O3       MB (1)",
          "* NO      ", "TITLE ABC123: NO      ", "B %D1 'NO          3 2' Side 2",
          "3 %C3 NO       MA (2)", "3 %C3 NOX      MA (2)", "4 %C4 NO       MB (2)",
          "4 %C4 NOX      MB (2)"}},
        {"side 2 of a two-sided run keeps its letter and the data label",
         {channel("O3", 1), channel("O3", 2, 1, 0)},
         2,
         "O3\r\n",
         {"ABC123B", "M"},
         "ABC123B.SPL",
         {"File = ABC123B.SPL created."},
         {"%C1 CALC ABC123B;M", "* O3      ", "TITLE ABC123B: O3      ",
          "A %D1 'O3          0 2' Data", "1 %C1 O3       M"}},
        {"a one-sided run drops the side letter and the side field",
         {channel("O3", 7)},  // the side of a channel does not count
         1,
         "O3\r\n",
         {"ABC123B", "M"},
         "ABC123.SPL",
         {"File = ABC123.SPL created."},
         {"%C1 CALC ABC123;M", "* O3      ", "TITLE ABC123: O3      ", "A %D1 'O3          3' Data",
          "1 %C1 O3       M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        // An empty list keeps the default O3 channel, so this table cannot express a run without
        // channels.
        if (!c.channels.empty()) job.run.channels = c.channels;
        job.run.NSIDE = c.nside;
        job.species = c.species;
        job.args = c.args;
        const JobResult j = run_job(job, c.spl);
        EXPECT_EQ(j.r.status, 0);
        EXPECT_EQ(j.r.err, "");
        std::string out;
        // Console records have their CR LF in front, and one more closes the output: two records
        // give "\r\nfirst\r\nsecond\r\n".
        for (const std::string& record : c.console) out += "\r\n" + record;
        EXPECT_EQ(j.r.out, out + "\r\n");
        std::string body;
        for (const std::string& line : c.body) body += line + "\r\n";
        EXPECT_EQ(j.spl, header("#XMAX   360", "ABC123") + body);
        std::vector<std::string> files{"ABC123.PKD", c.spl, "MODELING.PRM", "PLTNAMES.LIS"};
        // Comparing vectors takes order into account, so the expected names are put in sorted
        // order whatever the plot file is called.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(j.files, files);
    }
}

TEST(PlotFile, SideOneLetterOfModelSourcesFollowsTheThirdCharacter) {
    struct Case {
        std::string runid, side1;
    };
    // An X as third character turns side 1's letter from A into R, as in ABX123. The X that starts
    // XYC9 has no such effect, and side 2 stays B throughout.
    for (const Case& c : {Case{"ABC123", "A"}, Case{"ABX123", "R"}, Case{"XYC9", "A"}}) {
        Job job;
        job.runfile = c.runid + ".PKD";
        job.args = {c.runid, "MOD"};
        JobResult j = run_job(job, c.runid + ".SPL");
        EXPECT_EQ(j.r.status, 0) << c.runid;
        EXPECT_EQ(j.spl, header("#XMAX   360", c.runid) +
                             lines({"%C1 CALC " + c.runid + c.side1 + ";MOD",
                                    "%C2 CALC " + c.runid + "B;MOD", "* O3      ",
                                    "TITLE " + c.runid + ": O3      ",
                                    "A %D1 'O3          3 1' Side 1", "1 %C1 O3       MOD (1)"}))
            << c.runid;
    }
}

TEST(PlotFile, InstrumentIdentifiers) {
    struct Case {
        int16_t chinst, instid;
        std::string field;
    };
    // The identifier is printed five columns wide. A CHINST of 0 prints 0 and ignores the
    // instrument's 5; -9999 just fits; -10000 needs six characters and becomes asterisks.
    for (const Case& c : {Case{0, 5, "    0"}, Case{1, -9999, "-9999"}, Case{1, -10000, "*****"},
                          Case{1, 32767, "32767"}}) {
        Job job;
        job.run.instruments[0].INSTID = c.instid;
        job.run.channels[0].CHINST = c.chinst;
        job.args = {"ABC123A"};
        JobResult j = run_job(job, "ABC123A.SPL");
        EXPECT_EQ(j.r.status, 0);
        EXPECT_EQ(j.spl, header("#XMAX   360", "ABC123") +
                             lines({"* O3      ", "TITLE ABC123A: O3      ",
                                    "A %D1 'O3      " + c.field + " 1' Data"}))
            << c.instid;
    }
}

TEST(PlotFile, RunLengthLine) {
    struct Case {
        int32_t clka, clkb;
        std::string line;
    };
    // Clock values read as day, hour and minute: 22300 to 30100 is day 2 23:00 to day 3 01:00, 120
    // minutes, and the reverse gives -120. An end of 0, hour 24 (52400) or minute 60 (12360) gives
    // no record. The last case spans 8639 + 28800 = 37439 minutes, which wraps in 16 bits to 37439
    // - 65536 = -28097.
    for (const Case& c :
         {Case{1015, 1615, "#XMAX   360"}, Case{22300, 30100, "#XMAX   120"},
          Case{30100, 22300, "#XMAX  -120"}, Case{1015, 0, ""}, Case{1015, 52400, ""},
          Case{1015, 12360, ""}, Case{-200000, 52359, "#XMAX-28097"}}) {
        Job job;
        job.run.CLKA = c.clka;
        job.run.CLKB = c.clkb;
        // The times move along with the start so that the channel still has values after it. There
        // are two of them, so the values are cut to two as well.
        job.run.timesets[0].times = {c.clka + 1, c.clka + 2};
        job.run.channels[0].values = {1, 2};
        job.args = {"ABC123A"};
        JobResult j = run_job(job, "ABC123A.SPL");
        EXPECT_EQ(j.r.status, 0);
        // Only the start of the file is compared. Where no record is expected, "#LAB 2" must
        // follow "#XMIN 0." directly, so a stray #XMAX would fail here.
        EXPECT_EQ(j.spl.substr(0, header(c.line, "ABC123").size()), header(c.line, "ABC123"))
            << c.clka << " " << c.clkb;
    }
}

TEST(PlotFile, AnOldLongerPlotFileLeavesNoTrace) {
    Site site;
    site.write("ABC123.PKD", pelk::write_pkd(two_sided_run()));
    site.write("PLTNAMES.LIS", "O3\r\n");
    // Far longer than the new plot file, so writing over it in place without shortening it would
    // leave a tail of x that the full comparison below catches.
    site.write("ABC123A.SPL", std::string(5000, 'x'));
    RunResult r = site.run({"ABC123A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(site.read("ABC123A.SPL"),
              header("#XMAX   360", "ABC123") +
                  lines({"* O3      ", "TITLE ABC123A: O3      ", "A %D1 'O3          3 1' Data"}));
}

TEST(PlotFile, AFailedWriteIsNeverReportedAsCreated) {
    Site site;
    site.write("ABC123.PKD", pelk::write_pkd(two_sided_run()));
    site.write("PLTNAMES.LIS", "O3\r\n");
    // On Linux /dev/full opens normally but refuses each write for lack of space, so the failure
    // comes while writing and not when the plot file is opened.
    ASSERT_EQ(::symlink("/dev/full", site.path("ABC123A.SPL").c_str()), 0);
    RunResult r = site.run({"ABC123A", "M"});
    EXPECT_EQ(r.status, 4);
    // The "created" message must wait until the plot file is written; printed any earlier, it
    // would appear here.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\r\nno space left on device, File=ABC123A.SPL, Unit=1 in VADUVAV\r\n");
    EXPECT_EQ(site.list(), (std::vector<std::string>{"ABC123.PKD", "ABC123A.SPL", "MODELING.PRM",
                                                     "PLTNAMES.LIS"}));
}

}  // namespace
