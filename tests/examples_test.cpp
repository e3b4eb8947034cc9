// The sample site of examples/: its run data file is what the description makes, and the
// program run there writes the checked-in plot file and console output.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
