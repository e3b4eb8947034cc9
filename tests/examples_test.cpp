// The sample site of examples/: its run data file is what the description makes, and the
// program run there writes the checked-in plot file and console output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/sample_run.h"
#include "tests/support/site.h"

namespace {

using testing_support::as_string;
using testing_support::Site;
using testing_support::source_file;

TEST(SampleSite, RunDataFileIsMadeFromItsDescription) {
    pelk::Bytes made = pelk::write_pkd(sample::abc123());
    EXPECT_EQ(source_file("examples/site/runs/ABC123.PKD"), as_string(made));
}

TEST(SampleSite, PlotFileAndConsoleAsCheckedIn) {
    Site site;
    site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
    site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", source_file("examples/site/runs/ABC123.PKD"));
    testing_support::RunResult r = site.run({"ABC123", "MODA", "MODB"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, source_file("examples/expected/console.txt"));
    EXPECT_EQ(site.read("ABC123.SPL"), source_file("examples/expected/ABC123.SPL"));
}

// A run named in another letter case finds its run data file by the letter-case match, but
// its plot file is made under the name as typed: the plot file of the first spelling keeps
// every byte, and the message names the file that exists.
TEST(SampleSite, APlotFileIsMadeUnderItsNameAsTyped) {
    Site site;
    site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
    site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", source_file("examples/site/runs/ABC123.PKD"));
    ASSERT_EQ(site.run({"ABC123", "MODA", "MODB"}).status, 0);
    const std::string first = site.read("ABC123.SPL");
    EXPECT_EQ(first, source_file("examples/expected/ABC123.SPL"));

    const testing_support::RunResult r = site.run({"abc123", "X"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("\r\nFile = abc123.SPL created.\r\n")) << r.out;
    EXPECT_EQ(site.list(), (std::vector<std::string>{"ABC123.SPL", "MODELING.PRM", "PLTNAMES.LIS",
                                                     "abc123.SPL", "runs"}));
    EXPECT_EQ(site.read("ABC123.SPL"), first);
    const std::string second = site.read("abc123.SPL");
    EXPECT_NE(second.find("X"), std::string::npos);
    EXPECT_EQ(second.find("MODA"), std::string::npos);
}

}  // namespace
