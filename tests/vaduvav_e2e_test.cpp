// End-to-end tests of the built program: each case runs vaduvav in a fresh site directory
// and pins its exit status, standard output and error bytes, and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tests/support/site.h"

namespace {

using testing_support::RunResult;
using testing_support::Site;

const std::string USAGE =
    "\r\nProduces .SPL file for run.\r\nUse:  VADUVAV runid [model1 model2 ... model8]"
    "\r\nOutput to runid.SPL.\r\n";

std::string console(std::initializer_list<std::string> records) {
    std::string s;
    for (const std::string& r : records) s += "\r\n" + r;
    return s + "\r\n";
}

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
    c.values = {1.0f, 2.0f, 3.0f};
    return c;
}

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

const std::string HEADER_360 = lines({"#NOWARN", "#XLABEL Time (minutes)",
                                      "#YLABEL Concentration (ppm)", "#XDIG 0", "#YDIG 3",
                                      "#XMIN 0.", "#XMAX   360", "#LAB 2"});

TEST(CommandLine, NoRunIdentifierGivesUsageAndStatus2) {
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

TEST(CompletePlotFile, TwoSidedRunSide1WithOneModel) {
    Site site;
    site.write("ABC123.PKD", pelk::write_pkd(two_sided_run()));
    site.write("PLTNAMES.LIS", "O3\r\n");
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

}  // namespace
