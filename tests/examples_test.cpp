// The sample site of examples/: its run data file is what the description makes, and the
// program run there writes the checked-in plot file and console output.
#include <gtest/gtest.h>

#include <string>

#include "examples/sample_run.h"
#include "tests/support/site.h"

namespace {

using testing_support::read_file;
using testing_support::Site;

const std::string EXAMPLES = std::string(VADUVAV_SOURCE_DIR) + "/examples";

TEST(SampleSite, RunDataFileIsMadeFromItsDescription) {
    pelk::Bytes made = pelk::write_pkd(sample::abc123());
    EXPECT_EQ(read_file(EXAMPLES + "/site/runs/ABC123.PKD"), std::string(made.begin(), made.end()));
}

TEST(SampleSite, PlotFileAndConsoleAsCheckedIn) {
    Site site;
    site.write("MODELING.PRM", read_file(EXAMPLES + "/site/MODELING.PRM"));
    site.write("PLTNAMES.LIS", read_file(EXAMPLES + "/site/PLTNAMES.LIS"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", read_file(EXAMPLES + "/site/runs/ABC123.PKD"));
    testing_support::RunResult r = site.run({"ABC123", "MODA", "MODB"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, read_file(EXAMPLES + "/expected/console.txt"));
    EXPECT_EQ(site.read("ABC123.SPL"), read_file(EXAMPLES + "/expected/ABC123.SPL"));
}

}  // namespace
