// End-to-end tests of the program's inputs: the site configuration, finding and opening the
// run data file, the species list, and the endings they lead to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "fixtures/RunFixtures.h"
#include "tests/support/site.h"

namespace {

using testing_support::console;
using testing_support::RunResult;
using testing_support::Site;

// The scratch name carries a number in front, as in 1&&&&&&.tmp, so the fixed part is looked for
// anywhere in each name. A test that plants such a file itself cannot use this check.
bool no_scratch_file(const Site& site) {
    for (const std::string& n : site.list())
        if (n.find("&&&&&&.tmp") != std::string::npos) return false;
    return true;
}

// Where the program looks for the run data file of run 123A, by configuration.
TEST(SiteConfiguration, PrefixOfTheRunDataFile) {
    // No run data file is written in these sites, so each run ends with the message that names the
    // file it looked for. That message is how the prefix is observed.
    struct Case {
        std::string config, name;
    };
    // The value is put before 123.PKD as it stands: no separator is added, so D:\RUNS gives
    // D:\RUNS123.PKD, and a later empty PKD= takes the prefix away again. The keyword counts only
    // in capitals and from the first column. Leading blanks belong to the prefix, trailing ones do
    // not, and 45 characters are kept whole.
    const Case cases[] = {
        {"", "123.PKD"},
        {"PKD=D:\\RUNS\\\r\n", "D:\\RUNS\\123.PKD"},
        {"PKD=D:\\RUNS\r\n", "D:\\RUNS123.PKD"},
        {"PKD=D:\\RUNS\\\r\nPKD=\r\n", "123.PKD"},
        {"PKD=A\\\nPKD=B\\\n", "B\\123.PKD"},  // the last occurrence counts
        {"pkd=D:\\RUNS\\\r\n PKD=D:\\RUNS\\\r\n", "123.PKD"},
        {"PKD=  RUNS\\   \r\n", "  RUNS\\123.PKD"},
        {"PKD=" + std::string(45, 'P') + "\r\n", std::string(45, 'P') + "123.PKD"},
    };
    for (const Case& c : cases) {
        Site site;
        site.write("MODELING.PRM", c.config);
        RunResult r = site.run({"123A"});
        EXPECT_EQ(r.status, 2) << c.config;
        EXPECT_EQ(r.out, console({"File = " + c.name + " does not exist."})) << c.config;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(no_scratch_file(site));
    }
}

// The prefix is 41 characters, 40 letters and the backslash. The run can succeed only if none is
// lost and the backslash leads into the directory. The message names the plot file without the
// prefix.
TEST(SiteConfiguration, PrefixLongerThanFortyCharactersIsKeptWhole) {
    Site site;
    const std::string dir = std::string(40, 'd');
    site.mkdir(dir);
    site.write("MODELING.PRM", "PKD=" + dir + "\\\r\n");
    site.write(dir + "/7.PKD", pelk::write_pkd(pelk::small_run()));
    site.write("PLTNAMES.LIS", "O3\n");
    RunResult r = site.run({"7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, console({"File = 7.SPL created."}));
}

// The message about the species list comes after the run data file was found, so this ending shows
// both defaults at once: no prefix, and PLTNAMES.LIS as the list.
TEST(SiteConfiguration, MissingFileIsCreatedEmptyAndDefaultsStand) {
    Site site;
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console({"PLTNAMES file = PLTNAMES.LIS does not exist."}));
    EXPECT_TRUE(site.exists("MODELING.PRM"));
    EXPECT_EQ(site.read("MODELING.PRM"), "");
}

// The list named is never written, so the message shows the name as the program holds it. The run
// data file must be there, or the run would end before it reaches the list.
TEST(SiteConfiguration, SpeciesListName) {
    struct Case {
        std::string config, shown;
    };
    // PLTNAMES= takes nine columns, so the value starts in column 10 and 40 characters fill it;
    // TAIL is lost, where a PKD prefix of 45 is not cut. PLTNAMESX is another word and leaves the
    // name alone. An empty value is shown as one blank.
    const Case cases[] = {
        {"PLTNAMES=SITE.LIS\r\n", "SITE.LIS"},
        {"PLTNAMES=SITE.LIS\r\nPLTNAMESX=OTHER.LIS\r\nplotnames=X\r\n", "SITE.LIS"},
        {"PLTNAMES=  LEAD.LIS\n", "  LEAD.LIS"},
        // Columns 10 to 49 only.
        {"PLTNAMES=" + std::string(40, 'N') + "TAIL\n", std::string(40, 'N')},
        {"PLTNAMES=\n", " "},
        {"PLTNAMES=SITE.LIS  ! a comment after the name\n", "SITE.LIS  ! a comment after the name"},
    };
    for (const Case& c : cases) {
        Site site;
        site.write("MODELING.PRM", c.config);
        site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
        RunResult r = site.run({"123"});
        EXPECT_EQ(r.status, 2) << c.config;
        EXPECT_EQ(r.out, console({"PLTNAMES file = " + c.shown + " does not exist."})) << c.config;
    }
}

// The message of a missing list shows the whole value, but the file is opened under the part
// before the blank. No PLTNAMES.LIS is written here, so status 0 can only come from SITE.LIS.
TEST(SiteConfiguration, TheSpeciesListNameEndsAtItsFirstBlank) {
    Site site;
    site.write("MODELING.PRM", "PLTNAMES=SITE.LIS  ! a comment\n");
    site.write("SITE.LIS", "O3\n");
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    EXPECT_EQ(site.run({"123"}).status, 0);
}

TEST(SiteConfiguration, LowerCaseFileFromAnOldDiskIsRead) {
    Site site;
    site.mkdir("runs");
    site.write("modeling.prm", "PKD=runs\\\nPLTNAMES=SITE.LIS\n");
    site.write("runs/123.pkd", pelk::write_pkd(pelk::small_run()));
    site.write("site.lis", "O3\n");
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, console({"File = 123.SPL created."}));
    // Had modeling.prm been missed, the run would have created an empty MODELING.PRM beside it.
    EXPECT_FALSE(site.exists("MODELING.PRM"));
}

// A directory in place of the configuration is a failure with status 4, reported on standard
// error. In place of the run data file or the species list it only counts as a missing file, with
// status 2.
TEST(SiteConfiguration, UnreadableConfigurationEndsWithTheFailureReport) {
    Site site;
    site.mkdir("MODELING.PRM");
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\r\nis a directory, File=MODELING.PRM, Unit=9 in VADUVAV\r\n");
}

// A file that opens but does not begin as run data gets the same message and status as a missing
// one. An empty file is different: it fails later, in the header.
TEST(OpeningTheRun, FilesThatAreNotRunDataFiles) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"bad signature", std::string("\xFB\x01\x02", 3)},
        {"text file", "hello\n"},
    };
    for (const Case& c : cases) {
        Site site;
        site.write("123.PKD", c.bytes);
        RunResult r = site.run({"123B"});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, console({"File = 123.PKD does not exist."})) << c.what;
        EXPECT_TRUE(no_scratch_file(site));
    }
    Site dir;
    dir.mkdir("123.PKD");
    RunResult r = dir.run({"123"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console({"File = 123.PKD does not exist."}));
}

TEST(OpeningTheRun, UnreadableRunDataFile) {
    // Permission bits do not stop root, so the file would open and the expected ending would not
    // come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Site site;
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    ::chmod(site.path("123.PKD").c_str(), 0);
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console({"File = 123.PKD does not exist."}));
}

// With no first byte to refuse, the file passes the opening and the first read meets its end.
// Hence Record=0 and Position=1, with the reader named first and its caller after it.
TEST(OpeningTheRun, EmptyRunDataFileFailsAtTheHeader) {
    Site site;
    site.write("123.PKD", "");
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\r\nend of file encountered, File=123.PKD, Unit=2, Record=0, Position=1 in "
              "RDPKD\r\nCalled by VADUVAV\r\n");
    EXPECT_TRUE(no_scratch_file(site));
}

// The planted file takes the first scratch name, so the run must pick another and leave this one
// unchanged. The complete listing is compared because no_scratch_file would trip over the planted
// file; MODELING.PRM is in it because the run creates it when absent.
TEST(OpeningTheRun, TheScratchFileSkipsTakenNamesAndIsRemoved) {
    Site site;
    site.write("1&&&&&&.tmp", "keep");
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    site.write("PLTNAMES.LIS", "O3\n");
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(site.read("1&&&&&&.tmp"), "keep");
    EXPECT_EQ(site.list(), (std::vector<std::string>{"1&&&&&&.tmp", "123.PKD", "123.SPL",
                                                     "MODELING.PRM", "PLTNAMES.LIS"}));
}

TEST(SpeciesList, EndingsOfTheList) {
    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string out, err;
    };
    std::string hundred, hundred_one;
    // Each name is followed by a comment line, so the list has 200 lines but 100 names: only names
    // count towards the limit. One more name, XX, passes it.
    for (int i = 0; i < 100; ++i) hundred += "S" + std::to_string(i) + "\r\n! comment\r\n";
    hundred_one = hundred + "XX\r\n";
    // Status 1 for 100 names shows that the list was accepted and only then found to match no
    // channel; 101 end the run with status 3. The rows with status 0 all contain O3, which is
    // enough for a plot whatever stands on the other lines. The row that starts with NUL needs its
    // explicit length, or the string would be empty; its eight bytes end right after O3.
    const Case cases[] = {
        {"only comments", "! one\r\n\r\n   \r\n !x\r\n", 2,
         console({"No species listed in PLTNAMES file = PLTNAMES.LIS"}), ""},
        {"empty file", "", 2, console({"No species listed in PLTNAMES file = PLTNAMES.LIS"}), ""},
        {"100 species", hundred, 1, console({"Run 123 has no plotworthy channels."}), ""},
        {"101 species", hundred_one, 3, "", "\r\nINCREASE MAXNAM IN VADUVAV"},
        {"LF only", "X\nO3\n", 0, console({"File = 123.SPL created."}), ""},
        {"CR only", "X\rO3\r", 0, console({"File = 123.SPL created."}), ""},
        {"no line end", "O3", 0, console({"File = 123.SPL created."}), ""},
        {"NUL and high bytes", std::string("\0\xff\x80x\r\nO3\r\n", 8), 0,
         console({"File = 123.SPL created."}), ""},
        {"long line", std::string(10000, 'Q') + "\nO3\n", 0, console({"File = 123.SPL created."}),
         ""},
    };
    for (const Case& c : cases) {
        Site site;
        site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
        site.write("PLTNAMES.LIS", c.list);
        RunResult r = site.run({"123"});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // The plot file may exist after success only; the other endings must not leave a partial
        // one.
        EXPECT_EQ(site.exists("123.SPL"), c.status == 0) << c.what;
        EXPECT_TRUE(no_scratch_file(site)) << c.what;
    }
}

TEST(SpeciesList, DirectoryIsNotAList) {
    Site site;
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    site.mkdir("PLTNAMES.LIS");
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console({"PLTNAMES file = PLTNAMES.LIS does not exist."}));
}

TEST(PlotFileName, NamesThatCannotBeCreated) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string runfile;
    };
    const Case cases[] = {
        // The run data file is read under the name cut at the blank; the plot file would be
        // written under that same name, over the run data file.
        {"blank inside", {"'RUN 12'"}, "RUN"},
        // 47 characters and the side letter, with ".SPL", are more than 51.
        {"too long", {std::string(47, 'R') + "A"}, std::string(47, 'R') + ".PKD"},
    };
    for (const Case& c : cases) {
        Site site;
        pelk::RunDescription run = pelk::small_run();
        // Both rows use a run with two sides. For the long name the count is 47 + 1 + 4 = 52, one
        // more than the limit.
        run.NSIDE = 2;
        pelk::Bytes bytes = pelk::write_pkd(run);
        site.write(c.runfile, bytes);
        site.write("PLTNAMES.LIS", "O3\n");
        RunResult r = site.run(c.args);
        EXPECT_EQ(r.status, 4) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        // CR LF and the 17 characters of the text make 19; the rest of the report is left open.
        EXPECT_EQ(r.err.substr(0, 19), "\r\ninvalid file name") << c.what << r.err;
        // The run data file must come through byte for byte, which matters most in the first row,
        // where the plot file has the same name.
        EXPECT_EQ(site.read(c.runfile), std::string(bytes.begin(), bytes.end())) << c.what;
        EXPECT_TRUE(no_scratch_file(site));
        // The three are the run data file, PLTNAMES.LIS and the MODELING.PRM the run created, so
        // no plot file was left behind.
        EXPECT_EQ(site.list().size(), 3u) << c.what;
    }
}

}  // namespace
