// The bounds of pkdtool plot's inputs, on inputs made far larger than any site holds: a
// results file of ten million rows, a row of a hundred thousand columns, a plot file of a
// million lines and one of more species blocks than plot draws. Each either ends with its
// message and status 2 at the limit the man page states, or is drawn, and in either case
// within a bounded memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::source_file;

// Far below the inputs' own size in memory as records and strings.
constexpr long MEMORY_KB = 400L * 1024;

std::string rows(int n, const std::string& row) {
    std::string s;
    s.reserve(static_cast<std::size_t>(n) * row.size());
    for (int i = 0; i < n; ++i) s += row;
    return s;
}

std::string columns(int n, const std::string& first, const std::string& each) {
    std::string s = first;
    for (int i = 0; i < n; ++i) s += "," + each + (each == "C" ? std::to_string(i) : "");
    return s + "\r\n";
}

std::string blocks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "* S" + std::to_string(i) + "\r\n";
    return s;
}

TEST(PlotLimits, HugeInputsEndAtTheirLimitOrAreDrawnInBoundedMemory) {
    struct Case {
        const char* what;
        std::string spl;      // the plot file, after the sample's
        std::string results;  // ABC123A;MODA's results file; none when empty
        int status;
        const char* message;  // on standard error, at status 2
    };
    const std::string sample = source_file("examples/expected/ABC123.SPL");  // 5 blocks
    const Case cases[] = {
        {"a results file of 10^7 rows", sample, "minutes,O3\n" + rows(10000000, "1,1\n"), 2,
         "pkdtool: r.csv: more than 1000000 cells (rows times columns): more than plot reads"},
        {"a results file at the limit", sample, "minutes,O3\n" + rows(499999, "1,1\n"), 0, nullptr},
        {"a row of 10^5 columns", sample,
         columns(100000, "minutes", "C") + columns(100000, "0", "1"), 0, nullptr},
        {"a plot file of 10^6 lines", sample + rows(1000000, "1 %C1 O3       MODA (1)\r\n"), "", 2,
         "pkdtool: P.SPL: more than 100000 lines: more than plot draws"},
        {"a plot file of 1001 species blocks", sample + blocks(1001 - 5), "", 2,
         "pkdtool: P.SPL: more than 1000 species blocks: more than plot draws"},
        {"a plot file of 1000 species blocks", sample + blocks(1000 - 5), "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
        site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
        site.mkdir("runs");
        site.write("runs/ABC123.PKD", pelk::write_pkd(sample::abc123()));
        site.write("P.SPL", c.spl);
        std::vector<std::string> args{"plot", "P.SPL", "-o", "P.svg"};
        if (!c.results.empty()) {
            site.write("r.csv", c.results);
            args.insert(args.end(), {"--calc", "ABC123A;MODA=r.csv"});
        }
        const RunResult r = pkdtool(site, args);
        EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
        EXPECT_LT(r.max_rss_kb, MEMORY_KB);
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
            EXPECT_FALSE(site.exists("P.svg"));
        } else {
            EXPECT_TRUE(site.exists("P.svg"));
        }
    }
}

}  // namespace
