// End-to-end tests of pkdtool convert: each run as a process on files made with the
// writer, in a fresh site directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tests/support/pkdtool_runs.h"
#include "tests/support/site.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using testing_support::as_string;
using testing_support::pkdtool;
using testing_support::round_trip_runs;
using testing_support::RunResult;
using testing_support::Site;

// ---- convert -----------------------------------------------------------------------------

TEST(PkdtoolConvert, RoundTripsBetweenTheFramings) {
    Site site;
    // The index ties this test to the order of round_trip_runs: another entry put before this one
    // would silently change what is tested.
    const pelk::RunDescription run = round_trip_runs()[2].second;  // escapes in texts and values
    const Bytes counted = pelk::write_pkd(run),
                marked = pelk::write_pkd(run, {.framing = Framing::Marked});
    site.write("C.PKD", counted);
    site.write("M.PKD", marked);
    site.write("W.PKD", pelk::write_pkd(run, {.header_size = 4}));
    struct Case {
        const char* in;
        const char* to;
        const Bytes* expected;
    };
    // The expected bytes depend on the run and the target framing, not on the input's layout.
    // W.PKD converted to counted must equal C.PKD's bytes, so its headers are written anew, while
    // C.PKD to counted must come out unchanged.
    const Case cases[] = {
        {"C.PKD", "marked", &marked},   {"M.PKD", "counted", &counted},
        {"C.PKD", "counted", &counted}, {"W.PKD", "counted", &counted},  // smallest headers
        {"W.PKD", "marked", &marked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " to " + c.to);
        RunResult r = pkdtool(site, {"convert", "--to", c.to, c.in, "OUT.PKD"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Every case writes the same OUT.PKD, so from the second on this also requires convert to
        // replace an existing file.
        EXPECT_TRUE(site.read("OUT.PKD") == as_string(*c.expected));
        // And back.
        RunResult back = pkdtool(site, {"convert", "--to=counted", "OUT.PKD", "-"});
        // With "-" as the output, the converted file arrives on standard output.
        EXPECT_TRUE(back.out == as_string(counted));
    }
    Bytes cut = counted;
    // Two bytes less leaves the last record incomplete, so the failure comes only at the end of
    // the input.
    cut.resize(cut.size() - 2);
    site.write("CUT.PKD", cut);
    RunResult r = pkdtool(site, {"convert", "--to", "marked", "CUT.PKD", "OUT2.PKD"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("pkdtool: CUT.PKD: record "), std::string::npos);
    EXPECT_NE(r.err.find(": end of file inside the record"), std::string::npos);
    // OUT.PKD still exists from the loop, hence the new name: its absence shows that a failed
    // conversion leaves no partial file.
    EXPECT_FALSE(site.exists("OUT2.PKD"));
}

}  // namespace
