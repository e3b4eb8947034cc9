// The bounds of pkdtool plot's and compare's inputs, on inputs made far larger than any site
// holds: a results file of ten million rows, a row of a hundred thousand columns, a plot file
// of a million lines and one of more species blocks than they read. Each either ends with its
// message and status 2 at the limit the man page states, or is drawn or compared, and in
// either case within a bounded memory.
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

// Far below the inputs' own size in memory as records and strings. A program built with
// AddressSanitizer also holds up to 256 MiB of the memory it freed (the sanitizer's
// quarantine, which catches a use after free), on top of what it uses.
#if defined(__SANITIZE_ADDRESS__)
#define VADUVAV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VADUVAV_ASAN 1
#endif
#endif
// AddressSanitizer's own memory: its quarantine of freed memory (256 MB) and the red zones
// and shadow of every allocation, which for the renderer's many small ones come to as much
// again. The bound itself is the plain build's.
#ifdef VADUVAV_ASAN
constexpr long SANITIZER_KB = 512L * 1024;
#else
constexpr long SANITIZER_KB = 0;
#endif
constexpr long MEMORY_KB = 400L * 1024 + SANITIZER_KB;

std::string rows(int n, const std::string& row) {
    std::string s;
    s.reserve(static_cast<std::size_t>(n) * row.size());
    for (int i = 0; i < n; ++i) s += row;
    return s;
}

// n rows "t,value" at the minutes 0 to n - 1.
std::string timed_rows(int n, const std::string& value) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i) + "," + value + "\n";
    return s;
}

std::string columns(int n, const std::string& first, const std::string& each) {
    std::string s = first;
    for (int i = 0; i < n; ++i) s += "," + each + (each == "C" ? std::to_string(i) : "");
    return s + "\r\n";
}

// n lines, head + the line's number + tail.
std::string numbered_rows(int n, const std::string& head, const std::string& tail) {
    std::string s;
    for (int i = 0; i < n; ++i) s += head + std::to_string(i) + tail;
    return s;
}

std::string blocks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "* S" + std::to_string(i) + "\r\n";
    return s;
}

// Runs pkdtool command on the plot file P.SPL (with the sample site and its run) and, when
// results are given, the results file r.csv of ABC123A;MODA, writing out.
RunResult on_site(const std::string& command, const std::string& out, const std::string& spl,
                  const std::string& results, const std::vector<std::string>& more, Site& site) {
    site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
    site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", pelk::write_pkd(sample::abc123()));
    site.write("P.SPL", spl);
    std::vector<std::string> args{command, "P.SPL", "-o", out};
    if (!results.empty()) {
        site.write("r.csv", results);
        args.insert(args.end(), {"--calc", "ABC123A;MODA=r.csv"});
    }
    args.insert(args.end(), more.begin(), more.end());
    return pkdtool(site, args);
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
    const std::string sample_results = source_file("docs/ABC123A_MODA.csv");
    std::string key_wider = sample;
    const std::string first_model = "1 %C1 O3       MODA (1)";
    key_wider.replace(key_wider.find(first_model), 1, "1" + std::string(80, 'W'));
    const Case cases[] = {
        {"a results file of 2 * 10^6 rows", sample, "minutes,O3\n" + timed_rows(2000000, "1"), 2,
         "pkdtool: r.csv: more than 1000000 cells (rows times columns): more than plot reads"},
        // A quote anywhere takes the general CSV reader: the same limit, the same answer.
        {"a results file past the limit, with a quote", sample,
         "\"minutes\",O3\n" + timed_rows(500000, "1"), 2,
         "pkdtool: r.csv: more than 1000000 cells (rows times columns): more than plot reads"},
        {"a results file at the limit", sample, "minutes,O3\n" + timed_rows(499999, "1"), 0,
         nullptr},
        {"a row of 10^5 columns", sample,
         columns(99999, "minutes,O3", "C") + columns(99999, "0,1", "1") +
             columns(99999, "420,1", "1"),
         0, nullptr},
        {"a plot file of 10^6 lines", sample + rows(1000000, "1 %C1 O3       MODA (1)\r\n"), "", 2,
         "pkdtool: P.SPL: more than 100000 lines: more than plot draws"},
        {"a plot file of 1001 species blocks", sample + blocks(1001 - 5), "", 2,
         "pkdtool: P.SPL: more than 1000 species blocks: more than plot draws"},
        {"a plot file of 1000 species blocks", sample + blocks(1000 - 5), "", 0, nullptr},
        // The legend's text then has less than no room: each character takes a line.
        {"a series key wider than the legend", key_wider, sample_results, 0, nullptr},
        // Every line names the one column of the most rows a results file holds: more points
        // than one picture draws.
        {"every line of a plot file at the limit on one column",
         sample + rows(99000, "1 %C1 O3       MODA (1)\r\n"),
         "minutes,O3\n" + timed_rows(499999, "1"), 2,
         "pkdtool: P.SPL: more than 10000000 points to draw: more than plot draws"},
        {"many lines on a column of many rows, within the points one picture draws",
         sample + rows(15, "1 %C1 O3       MODA (1)\r\n"), "minutes,O3\n" + timed_rows(499999, "1"),
         0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        const RunResult r = on_site("plot", "P.svg", c.spl, c.results, {}, site);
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

// compare holds the points of each results column and channel once, however many lines name
// them, and writes its JSON a row at a time: a plot file at its line limit whose every line is
// a model series of one column at the cell limit is compared in each form.
TEST(CompareLimits, HugeInputsEndAtTheirLimitOrAreComparedInBoundedMemory) {
    struct Case {
        const char* what;
        std::string spl;
        std::string results;
        std::vector<std::string> form;
        int status;
        const char* message;
        int rows;  // of the table written, at status 0
    };
    const std::string sample = source_file("examples/expected/ABC123.SPL");  // 5 blocks
    const std::string at_limit = "minutes,O3\n" + timed_rows(499999, "1");
    const std::string every_line = sample + rows(99000, "1 %C1 O3       MODA (1)\r\n");
    const Case cases[] = {
        {"a results file of 2 * 10^6 rows",
         sample,
         "minutes,O3\n" + timed_rows(2000000, "1"),
         {},
         2,
         "pkdtool: r.csv: more than 1000000 cells (rows times columns): more than compare reads",
         0},
        {"a results file past the limit, with a quote",
         sample,
         "\"minutes\",O3\n" + timed_rows(500000, "1"),
         {},
         2,
         "pkdtool: r.csv: more than 1000000 cells (rows times columns): more than compare reads",
         0},
        {"a results file at the limit, with a quote",
         sample,
         "\"minutes\",O3\n" + timed_rows(499999, "1"),
         {"--csv"},
         0,
         nullptr,
         24},
        {"a results file at the limit", sample, at_limit, {"--csv"}, 0, nullptr, 24},
        {"a row of 10^5 columns",
         sample,
         columns(99999, "minutes,O3", "C") + columns(99999, "0,1", "1") +
             columns(99999, "420,1", "1"),
         {"--csv"},
         0,
         nullptr,
         24},
        {"a plot file of 10^6 lines",
         sample + rows(1000000, "1 %C1 O3       MODA (1)\r\n"),
         at_limit,
         {},
         2,
         "pkdtool: P.SPL: more than 100000 lines: more than compare reads",
         0},
        {"a plot file of 1001 species blocks",
         sample + blocks(1001 - 5),
         "",
         {},
         2,
         "pkdtool: P.SPL: more than 1000 species blocks: more than compare reads",
         0},
        {"every line of a plot file at the limit on one column, as text",
         every_line,
         at_limit,
         {},
         0,
         nullptr,
         99024},
        {"the same as CSV", every_line, at_limit, {"--csv"}, 0, nullptr, 99024},
        {"the same as JSON", every_line, at_limit, {"--json"}, 0, nullptr, 99024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        const RunResult r = on_site("compare", "P.out", c.spl, c.results, c.form, site);
        EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
        EXPECT_LT(r.max_rss_kb, MEMORY_KB);
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
            EXPECT_FALSE(site.exists("P.out"));
            continue;
        }
        ASSERT_TRUE(site.exists("P.out"));
        const std::string out = site.read("P.out");
        // A line per row after the heading; in JSON, a "run" member per row.
        const std::string mark = c.form.empty()         ? "\n"
                                 : c.form[0] == "--csv" ? "\r\n"
                                                        : "\"run\": ";
        std::size_t n = 0;
        for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
            ++n;
        EXPECT_EQ(n, static_cast<std::size_t>(c.rows) + (c.form.empty() || c.form[0] == "--csv"));
    }
}

// Inputs of a few hundred kilobytes that once took minutes, gigabytes or both: each command's
// work and output in proportion to its input. Each is answered with its status within the
// memory bound, and writes at most the bytes given (a budget far below what the input once
// made: the figure in each comment).
TEST(Budgets, HostileInputsAreAnsweredInProportionToTheirSize) {
    const std::string sample = source_file("examples/expected/ABC123.SPL");
    const std::string sample_results = source_file("docs/ABC123A_MODA.csv");
    auto with = [&](const std::string& from, const std::string& to, std::string spl) {
        spl.replace(spl.find(from), from.size(), to);
        return spl;
    };
    const std::string ylabel = "#YLABEL Concentration (ppm)";
    const std::string first_model = "1 %C1 O3       MODA (1)";
    const std::string long_label =
        with(ylabel, "#YLABEL " + std::string(100000, 'Y'), sample) + blocks(1000 - 5);
    // As many panels as the renderer draws within the memory bound (with the sanitizers' own):
    // 20 MB of label text once.
    const std::string long_label_200 =
        with(ylabel, "#YLABEL " + std::string(100000, 'Y'), sample) + blocks(200 - 5);
    // A long unit and model source on 15,000 rows of compare's table.
    const std::string long_texts = with(ylabel, "#YLABEL " + std::string(100000, 'U'), sample) +
                                   "%C5 CALC " + std::string(100000, 'S') + "\r\n" +
                                   rows(15000, "5 %C5 O3       MODB (1)\r\n");
    // 400,000 columns, the one named last on 99,000 lines.
    const std::string wide_results = columns(399999, "minutes", "C") + columns(399999, "0", "1");
    const std::string on_last_column = sample + rows(99000, "1 %C1 C399998  MODA (1)\r\n");
    std::string huge_y = sample_results;
    huge_y.insert(huge_y.find('\n') + 1, "60,1.7976931348623157e308,0.2\n");
    struct Case {
        const char* what;
        std::string command, spl, results;
        std::vector<std::string> more;
        int status;
        const char* message;          // on standard error
        std::size_t max_out;          // bytes of the output file
        std::size_t max_err;          // bytes of standard error
        const char* drawn = nullptr;  // in the output file
    };
    const Case cases[] = {
        // The tick loop never ended (17.8 GB after 109 s).
        {"#XMAX of the largest double",
         "plot",
         with("#XMAX   420", "#XMAX 1.7976931348623157e308", sample),
         "",
         {},
         0,
         nullptr,
         1 << 20,
         4096},
        {"a model value of the largest double",
         "plot",
         sample,
         huge_y,
         {},
         0,
         nullptr,
         1 << 20,
         4096,
         "data-y=\"0 1.7976931348623157e+308\""},
        // 111 s: the rest of the word measured again for each line.
        {"a legend word of 1 MiB",
         "plot",
         with(first_model, "1 %C1 O3       MODA" + std::string(1 << 20, 'W'), sample),
         sample_results,
         {},
         0,
         nullptr,
         8 << 20,
         4096},
        // 100 MB of SVG, and a PNG or PDF that did not end in 600 s (a label of 10 KB: 40 s).
        {"a y label of 100 KB over 1000 blocks",
         "plot",
         long_label,
         "",
         {},
         0,
         nullptr,
         4 << 20,
         4096},
        {"the same over 200 blocks as PNG",
         "plot",
         long_label_200,
         "",
         {"--dpi", "10"},
         0,
         nullptr,
         4 << 20,
         4096},
        {"the same as PDF", "plot", long_label_200, "", {}, 0, nullptr, 4 << 20, 4096},
        // 2.6 GB for the image.
        {"a PNG at 2340 dpi",
         "plot",
         sample,
         "",
         {"--dpi", "2340"},
         2,
         "pixels at 2340 dpi, more than the 67108864 pixels plot draws: ask for a smaller --dpi",
         0,
         4096},
        // 1.97 GB of memory and 2 GB of CSV for 480 KB; 14 GB of text. No row has a pair.
        {"compare rows of a long unit and source, as text",
         "compare",
         long_texts,
         "",
         {},
         2,
         nullptr,
         32 << 20,
         4096},
        {"the same as CSV", "compare", long_texts, "", {"--csv"}, 2, nullptr, 32 << 20, 4096},
        {"the same as JSON", "compare", long_texts, "", {"--json"}, 2, nullptr, 32 << 20, 4096},
        // Every line looked through every column of the results.
        {"a column named on 99,000 lines among 400,000",
         "compare",
         on_last_column,
         wide_results,
         {"--csv"},
         2,
         nullptr,
         32 << 20,
         4096},
        // Each reason a series is not drawn was looked for among all the reasons before it
        // (24 s); one warning a line.
        {"99,000 model series of columns not in the results",
         "plot",
         sample + numbered_rows(99000, "1 %C1 X", " MODA (1)\r\n"),
         sample_results,
         {},
         0,
         "P.SPL: line 99050: no column X98999 in r.csv",
         32 << 20,
         99000 * 64},
        // Warnings quoted whole cells: 52 MB of standard error for a 52 MB CSV.
        {"a cell of 10 MB that is no number",
         "plot",
         sample,
         "minutes,O3\n0," + std::string(10 << 20, 'x') + "\n",
         {},
         0,
         "r.csv: line 2: O3 value "
         "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' "
         "is no number: row left out",
         1 << 20,
         4096},
        {"a column name of 10 MB on a cell that is no number",
         "compare",
         sample,
         "minutes," + std::string(10 << 20, 'N') + "\n0,x\n",
         {},
         2,
         "value 'x' is no number: row left out",
         1 << 20,
         4096},
        {"a directive of 1 MB",
         "plot",
         "#" + std::string(1 << 20, 'K') + "\r\n" + sample,
         "",
         {},
         0,
         "line 1: directive #KKKKKKKKKK",
         1 << 20,
         4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        // A picture's form is its file's extension.
        const std::string out = c.command == "compare"                                 ? "P.out"
                                : std::string(c.what).find("PNG") != std::string::npos ? "P.png"
                                : std::string(c.what).find("PDF") != std::string::npos ? "P.pdf"
                                                                                       : "P.svg";
        const RunResult r = on_site(c.command, out, c.spl, c.results, c.more, site);
        if (r.status == 2 && r.err.find("built without librsvg") != std::string::npos) continue;
        EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
        EXPECT_LT(r.max_rss_kb, MEMORY_KB);
        EXPECT_LE(r.err.size(), c.max_err) << r.err.substr(0, 2000);
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
        }
        // compare writes its table, each row's note saying why, also when no row has a pair
        // (status 2); every other refusal writes nothing.
        EXPECT_EQ(site.exists(out), c.status == 0 || c.command == "compare");
        if (site.exists(out)) {
            const std::string bytes = site.read(out);
            EXPECT_LE(bytes.size(), c.max_out);
            if (c.drawn) {
                EXPECT_NE(bytes.find(c.drawn), std::string::npos);
            }
        }
    }
}

}  // namespace
