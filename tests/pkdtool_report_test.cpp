// Tests of the pooled figures (compare --pool) and of the report: the sums of pairs put
// together, worked out by hand; a site of three runs whose pooled figures and Δ(O3 − NO)
// errors are worked out by hand and read back from compare --pool and from the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/csv_rows.h"
#include "tests/support/site.h"
#include "tests/support/svg_paths.h"
#include "tools/pkdtool/commands/PlotFigure.h"
#include "tools/pkdtool/io/OutputBuffer.h"
#include "tools/pkdtool/numbers/Comparison.h"
#include "tools/pkdtool/text/Csv.h"

namespace {

using pkdtool::Pair;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;

void expect_near(double got, double want, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " = " << got << ", none expected";
    } else {
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
    }
}

// ---- in-process: the sums put together ---------------------------------------------------

TEST(PooledFigures, SumsOfRowsPutTogetherAreThoseOfAllThePairs) {
    // Three rows of pairs (o, m); their pooled figures against the figures of one set of all
    // twelve pairs, and against the hand-worked values of the three-run site below.
    const std::vector<std::vector<Pair>> rows = {
        {{0, 0, 0}, {30, 1, 1}, {60, 2, 2}, {90, 3, 5}},
        {{0, 0, 0}, {30, 2, 1}, {60, 4, 3}, {90, 4, 4}},
        {{0, 1, 1}, {30, 1, 2}, {60, 2, 2}, {90, 2, 3}},
    };
    pkdtool::PairSums pooled;
    std::vector<Pair> all;
    for (const auto& r : rows) {
        pooled.add(pkdtool::pair_sums(r));
        all.insert(all.end(), r.begin(), r.end());
    }
    const pkdtool::PooledFigures f = pkdtool::pooled_figures(pooled);
    const pkdtool::Figures one = pkdtool::figures(all);
    EXPECT_EQ(f.n, 12u);
    // Σo = 6 + 10 + 6 = 22, Σm = 8 + 8 + 8 = 24; m − o = 0,0,0,2 | 0,−1,−1,0 | 0,1,0,1:
    // Σ(m − o) = 2, Σ|m − o| = 6, Σ(m − o)² = 8.
    //   mean o = 22/12, mean m = 2, MB = 2/12, NMB = 2/22 × 100, NME = 6/22 × 100,
    //   RMSE = sqrt(8/12)
    // Σo² = 14 + 36 + 10 = 60, Σm² = 30 + 26 + 18 = 74, Σom = 20 + 30 + 13 = 63:
    //   Sxx = 60 − 22²/12 = 59/3, Syy = 74 − 24²/12 = 26, Sxy = 63 − 22·24/12 = 19,
    //   r = 19 / sqrt(59/3 · 26)
    // max o = 4, max m = 5 (of different pairs and runs): peak = (5 − 4)/4 × 100 = 25 %
    const double want[] = {22.0 / 12,
                           2,
                           2.0 / 12,
                           200.0 / 22,
                           600.0 / 22,
                           std::sqrt(8.0 / 12),
                           19 / std::sqrt(59.0 / 3 * 26)};
    const double got[] = {f.mean_measured, f.mean_model, f.mb, f.nmb, f.nme, f.rmse, f.r};
    const double of_one[] = {one.mean_measured, one.mean_model, one.mb, one.nmb,
                             one.nme,           one.rmse,       one.r};
    const char* const names[] = {"mean o", "mean m", "MB", "NMB", "NME", "RMSE", "r"};
    for (std::size_t i = 0; i < std::size(want); ++i) {
        expect_near(got[i], want[i], names[i]);
        expect_near(got[i], of_one[i], names[i]);
    }
    EXPECT_EQ(f.max_measured, 4);
    EXPECT_EQ(f.max_model, 5);
    expect_near(f.peak, 25, "peak");
    // The sums added in the order of the pairs are those of the one set, bit for bit.
    EXPECT_EQ(f.mb, one.mb);
    EXPECT_EQ(f.nmb, one.nmb);
    EXPECT_EQ(f.rmse, one.rmse);
}

TEST(PooledFigures, ConstantSidesEmptyRowsAndOneRow) {
    // Each row constant but at another value: the pooled values vary, r exists.
    // o = 1, 1 | 3, 3; m = 2, 2 | 3, 3: Sxy = 2·(−1)(−0.5)·2 = 2, Sxx = 4, Syy = 1: r = 1.
    pkdtool::PairSums s = pkdtool::pair_sums(std::vector<Pair>{{0, 1, 2}, {1, 1, 2}});
    s.add(pkdtool::PairSums{});  // a row without pairs adds nothing
    s.add(pkdtool::pair_sums(std::vector<Pair>{{0, 3, 3}, {1, 3, 3}}));
    expect_near(pkdtool::pooled_figures(s).r, 1, "r of constant rows at two values");
    // The same constant model everywhere: no r, as for one row.
    pkdtool::PairSums c = pkdtool::pair_sums(std::vector<Pair>{{0, 1, 2}, {1, 2, 2}});
    c.add(pkdtool::pair_sums(std::vector<Pair>{{0, 3, 2}}));
    EXPECT_TRUE(std::isnan(pkdtool::pooled_figures(c).r));
    // Nothing pooled: no figures; a measured peak of 0: no peak accuracy.
    const pkdtool::PooledFigures none = pkdtool::pooled_figures({});
    EXPECT_EQ(none.n, 0u);
    EXPECT_TRUE(std::isnan(none.mean_measured) && std::isnan(none.peak));
    EXPECT_TRUE(std::isnan(
        pkdtool::pooled_figures(pkdtool::pair_sums(std::vector<Pair>{{0, 0, 1}, {1, 0, 2}})).peak));
    // One row pooled is that row's figures, r included, bit for bit.
    const std::vector<Pair> row = {{0, 0.1, 0.3}, {1, 0.7, 0.2}, {2, 0.4, 0.9}, {3, 0.3, 0.3}};
    const pkdtool::Figures f = pkdtool::figures(row);
    const pkdtool::PooledFigures p = pkdtool::pooled_figures(pkdtool::pair_sums(row));
    EXPECT_EQ(p.r, f.r);
    EXPECT_EQ(p.nme, f.nme);
    EXPECT_EQ(p.mean_measured, f.mean_measured);
}

TEST(DeltaErrors, WholeHoursAndErrorPercent) {
    // Pairs at 0, 40, 100, 130 min: the hours 60 and 120 lie between them, linear on each
    // side; 180 is after the last pair and 0 is no hour of the run.
    //   60: o = 2 + (5 − 2)·20/60 = 3, m = 1 + (4 − 1)·20/60 = 2
    //   120: o = 5 + (8 − 5)·20/30 = 7, m = 4 + (1 − 4)·20/30 = 2
    const std::vector<Pair> p = {{0, 0, 0}, {40, 2, 1}, {100, 5, 4}, {130, 8, 1}};
    const std::vector<Pair> h = pkdtool::whole_hours(p);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].t, 60);
    expect_near(h[0].measured, 3, "o at 60");
    expect_near(h[0].model, 2, "m at 60");
    EXPECT_EQ(h[1].t, 120);
    expect_near(h[1].measured, 7, "o at 120");
    expect_near(h[1].model, 2, "m at 120");
    EXPECT_TRUE(pkdtool::whole_hours({}).empty());
    EXPECT_TRUE(pkdtool::whole_hours(std::vector<Pair>{{10, 1, 1}, {50, 2, 2}}).empty());
    // (m − o)/o × 100; none for o = 0.
    expect_near(pkdtool::error_percent(6.5, 4.5), 200.0 / 4.5, "error");
    EXPECT_TRUE(std::isnan(pkdtool::error_percent(1, 0)));
}

// A run's figure in the page: its model lines through the rows they need. A line of 101
// rows, straight but for one peak, keeps its ends and the peak's three rows; plot draws all.
TEST(ReportFigure, ModelLinesKeepTheRowsTheyNeed) {
    Site site;
    std::string csv = "minutes,O3\n";
    for (int t = 0; t <= 100; ++t)
        csv += std::to_string(t) + "," + std::to_string(t == 50 ? 3.0 : t / 100.0) + "\n";
    site.write("m.csv", csv);
    const std::string file = site.path("m.csv");
    std::vector<pkdtool::SplWarning> warnings;
    const pkdtool::SplFile spl =
        pkdtool::read_spl("%C1 CALC X;M\n* O3\nTITLE O3\n1 %C1 O3       M\n", warnings);
    ASSERT_TRUE(warnings.empty());
    auto model_path = [&](double tolerance) {
        pkdtool::PlotOptions o;
        o.file = "m.SPL";
        o.calc = {{"X;M", file}};
        o.model_tolerance = tolerance;
        pkdtool::OutputBuffer out;
        pkdtool::LoadedPlotFile f("m.SPL", pkdtool::TextDecoder(o.encoding), spl);
        EXPECT_TRUE(pkdtool::draw_plot(o, f, "m.SPL", out));
        const std::string svg(out.view());
        const std::size_t at = svg.find("data-key=\"1\"");
        const std::size_t d = svg.find(" d=\"", at) + 4;
        return testing_support::path_pieces(svg.substr(d, svg.find('"', d) - d));
    };
    const testing_support::Pieces all = model_path(0), kept = model_path(0.75);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(all[0].size(), 101u);
    ASSERT_EQ(kept[0].size(), 5u);  // 0, 49, 50, 51, 100
    const auto top = [](const std::vector<testing_support::Point>& p) {
        return std::min_element(p.begin(), p.end(), [](auto a, auto b) { return a.y < b.y; })->y;
    };
    EXPECT_EQ(top(kept[0]), top(all[0]));
    EXPECT_EQ(kept[0].front().x, all[0].front().x);
    EXPECT_EQ(kept[0].back().x, all[0].back().x);
}

// ---- a site of three runs ----------------------------------------------------------------

using testing_support::csv_rows;
using testing_support::CsvRow;
using testing_support::num;

const CsvRow* find_row(const std::vector<CsvRow>& rows, const std::string& species,
                       const std::string& model) {
    for (const CsvRow& r : rows)
        if (r.at("species") == species && r.at("model") == model) return &r;
    return nullptr;
}

// Three one-sided runs R1, R2, R3 from 09:00, O3 and NO at 0, 30, 60 and 90 minutes (R3
// has no NO channel), plotted by vaduvav with models MODA and MODB. MODA's results are
// results/RN_MODA.csv, at the measured times; MODB has none.
//   R1  O3 o 0 1 2 3     m 0 1 2 5      NO o 2 1 0.5 0.5   m 2 1 0.5 0.5
//   R2  O3 o 0 2 4 4     m 0 1 3 4      NO o 2 1 0.5 0.5   m 2 1.5 1 1
//   R3  O3 o 1 1 2 2     m 1 2 2 3      (no NO)
struct ThreeRuns {
    Site site;

    ThreeRuns() {
        site.write("PLTNAMES.LIS", "O3\nNO\n");
        site.mkdir("results");
        run("R1", {0, 1, 2, 3}, {2, 1, 0.5f, 0.5f}, "0,0,2\n30,1,1\n60,2,0.5\n90,5,0.5\n");
        run("R2", {0, 2, 4, 4}, {2, 1, 0.5f, 0.5f}, "0,0,2\n30,1,1.5\n60,3,1\n90,4,1\n");
        run("R3", {1, 1, 2, 2}, {}, "0,1,\n30,2,\n60,2,\n90,3,\n");
    }

    void run(const std::string& id, std::vector<float> o3, std::vector<float> no,
             const std::string& moda) {
        pelk::RunDescription d;
        d.CLKA = 10900;
        d.CLKB = 11100;
        d.timesets = {pelk::TimeSet{{}, sample::every(900, 1030, 30)}};
        d.channels = {sample::channel("O3", 1, 1, 0, 1, std::move(o3))};
        if (!no.empty()) d.channels.push_back(sample::channel("NO", 1, 1, 0, 1, std::move(no)));
        site.write(id + ".PKD", pelk::write_pkd(d));
        const RunResult v = site.run({id, "MODA", "MODB"});
        EXPECT_EQ(v.status, 0) << v.out;
        site.write("results/" + id + "_MODA.csv", "minutes,O3,NO\n" + moda);
    }

    RunResult pkdtool(std::vector<std::string> args) const {
        return testing_support::pkdtool(site, args);
    }
};

TEST(ComparePool, HandWorkedFiguresOfThreeRuns) {
    ThreeRuns s;
    const RunResult r = s.pkdtool(
        {"compare", "--pool", "--csv", "R1.SPL", "R2.SPL", "R3.SPL", "--calc-dir", "results"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<CsvRow> rows = csv_rows(r.out);
    ASSERT_EQ(
        pkdtool::csv_records(r.out).front().fields,
        (std::vector<std::string>{"species", "model", "unit", "runs", "n", "mean_measured",
                                  "mean_model", "mb", "nmb_percent", "nme_percent", "rmse", "r",
                                  "max_measured", "max_model", "peak_percent", "reason"}));
    // O3, MODA: the twelve pairs of the in-process case above.
    const CsvRow* o3 = find_row(rows, "O3", "MODA");
    ASSERT_NE(o3, nullptr) << r.out;
    EXPECT_EQ(o3->at("runs"), "3");
    EXPECT_EQ(o3->at("n"), "12");
    expect_near(num(*o3, "mb"), 2.0 / 12, "MB");
    expect_near(num(*o3, "nmb_percent"), 200.0 / 22, "NMB");
    expect_near(num(*o3, "nme_percent"), 600.0 / 22, "NME");
    expect_near(num(*o3, "r"), 19 / std::sqrt(59.0 / 3 * 26), "r");
    expect_near(num(*o3, "peak_percent"), 25, "peak");
    // NO, MODA: R1 and R2 (R3 has no NO). o = 2 1 0.5 0.5 twice, Σo = 8;
    // m = 2 1 0.5 0.5 | 2 1.5 1 1, Σm = 9.5; m − o = 0 0 0 0 | 0 0.5 0.5 0.5.
    //   n = 8, mean o = 1, mean m = 1.1875, MB = 1.5/8, NMB = NME = 1.5/8 × 100 = 18.75 %,
    //   RMSE = sqrt(0.75/8); Σo² = 11, Σm² = 5.5 + 8.25, Σom = 5.5 + 6.5:
    //   Sxx = 11 − 8 = 3, Syy = 13.75 − 9.5²/8 = 2.46875, Sxy = 12 − 9.5 = 2.5,
    //   r = 2.5 / sqrt(3 · 2.46875); max o = max m = 2: peak 0 %.
    const CsvRow* no = find_row(rows, "NO", "MODA");
    ASSERT_NE(no, nullptr) << r.out;
    EXPECT_EQ(no->at("runs"), "2");
    EXPECT_EQ(no->at("n"), "8");
    expect_near(num(*no, "mean_model"), 1.1875, "mean m");
    expect_near(num(*no, "nmb_percent"), 18.75, "NMB");
    expect_near(num(*no, "rmse"), std::sqrt(0.75 / 8), "RMSE");
    expect_near(num(*no, "r"), 2.5 / std::sqrt(3 * 2.46875), "r");
    expect_near(num(*no, "peak_percent"), 0, "peak");
    // Δ(O3 − NO), MODA, R1 and R2:
    //   R1 measured O3 − NO = −2 0 1.5 2.5: Δ 0 2 3.5 4.5; model −2 0 1.5 4.5: Δ 0 2 3.5 6.5
    //   R2 measured −2 1 3.5 3.5: Δ 0 3 5.5 5.5; model −2 −0.5 2 3: Δ 0 1.5 4 5
    //   Σo = 10 + 14 = 24, Σm = 12 + 10.5 = 22.5: NMB = −1.5/24 × 100 = −6.25 %
    const CsvRow* d = find_row(rows, "Δ(O3-NO)", "MODA");
    ASSERT_NE(d, nullptr) << r.out;
    EXPECT_EQ(d->at("n"), "8");
    expect_near(num(*d, "nmb_percent"), -6.25, "Δ NMB");
    // MODB has no results in any run.
    for (const char* species : {"O3", "NO", "Δ(O3-NO)"}) {
        const CsvRow* b = find_row(rows, species, "MODB");
        ASSERT_NE(b, nullptr) << species;
        EXPECT_EQ(b->at("n"), "0");
        EXPECT_EQ(b->at("runs"), "0");
        EXPECT_EQ(b->at("reason"), "no pairs in any run");
        EXPECT_EQ(b->at("mb"), "");
    }
    EXPECT_EQ(rows.size(), 6u);
}

TEST(ComparePool, TextAndJsonCarryTheCsvNumbers) {
    ThreeRuns s;
    const std::vector<std::string> args = {"compare", "--pool",     "R1.SPL", "R2.SPL",
                                           "R3.SPL",  "--calc-dir", "results"};
    auto with = [&](const char* form) {
        std::vector<std::string> a = args;
        if (form) a.push_back(form);
        const RunResult r = s.pkdtool(a);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::vector<CsvRow> rows = csv_rows(with("--csv"));
    const std::string text = with(nullptr);
    const std::string json = with("--json");
    ASSERT_FALSE(rows.empty());
    // The text table: the heading, then a line per row holding its unit and its numbers to
    // 4 significant digits (as %.4g writes them).
    const std::string heading = text.substr(0, text.find('\n'));
    EXPECT_NE(heading.find("  unit  "), std::string::npos) << text;
    for (const CsvRow& r : rows) {
        for (const char* f : {"nmb_percent", "r", "peak_percent"}) {
            if (r.at(f).empty()) continue;
            char g[32];
            std::snprintf(g, sizeof g, "%.4g", std::stod(r.at(f)));
            EXPECT_NE(text.find(std::string("  ") + g), std::string::npos) << f << " " << g;
            EXPECT_NE(json.find("\"" + std::string(f) + "\": " + r.at(f)), std::string::npos) << f;
        }
    }
    EXPECT_NE(json.find("\"reason\": \"no pairs in any run\""), std::string::npos);
    EXPECT_NE(json.find("\"reason\": null"), std::string::npos);
}

// ---- the page --------------------------------------------------------------------------

// The page's cells of one table, by row: each cell's text and its title (compare's number).
struct Cell {
    std::string text, title;
};
std::vector<std::vector<Cell>> table_rows(const std::string& page, const std::string& id) {
    std::vector<std::vector<Cell>> rows;
    const std::size_t from = page.find(" id=\"" + id + "\">\n<tr>");
    if (from == std::string::npos) return rows;
    const std::string t = page.substr(from, page.find("</table>", from) - from);
    static const std::regex row("<tr>(.*?)</tr>");
    // A cell ends at its end tag, or where the next begins (the end tag left out).
    static const std::regex cell("<td([^>]*)>(.*?)(?:</td>|(?=<td)|$)");
    static const std::regex title(" title=\"([^\"]*)\"");
    for (auto r = std::sregex_iterator(t.begin(), t.end(), row); r != std::sregex_iterator(); ++r) {
        const std::string line = (*r)[1];
        std::vector<Cell> cells;
        for (auto c = std::sregex_iterator(line.begin(), line.end(), cell);
             c != std::sregex_iterator(); ++c) {
            std::smatch t;
            const std::string attrs = (*c)[1];
            std::regex_search(attrs, t, title);
            cells.push_back({std::regex_replace((*c)[2].str(), std::regex("<[^>]*>"), ""),
                             t.empty() ? std::string() : t[1].str()});
        }
        if (!cells.empty()) rows.push_back(std::move(cells));
    }
    return rows;
}

struct ThreeRunReport : ::testing::Test {
    ThreeRuns s;
    const std::vector<std::string> files = {"R1.SPL", "R2.SPL", "R3.SPL"};

    RunResult run(std::vector<std::string> args) const {
        std::vector<std::string> a = {args.front()};
        if (args.front() == "compare") a.push_back("--pool");
        a.insert(a.end(), files.begin(), files.end());
        a.insert(a.end(), {"--calc-dir", "results"});
        a.insert(a.end(), args.begin() + 1, args.end());
        return s.pkdtool(a);
    }
};

TEST_F(ThreeRunReport, PooledAndDeltaTablesHoldComparesNumbers) {
    const RunResult r = run({"report", "-o", "page.html", "--csv-dir", "tables"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = s.site.read("page.html");
    // The CSV tables are compare's, byte for byte.
    const RunResult pool = run({"compare", "--csv"});
    ASSERT_EQ(pool.status, 0) << pool.err;
    EXPECT_EQ(s.site.read("tables/pooled.csv"), pool.out);
    const RunResult rows =
        s.pkdtool({"compare", "--csv", "R1.SPL", "R2.SPL", "R3.SPL", "--calc-dir", "results"});
    EXPECT_EQ(s.site.read("tables/rows.csv"), rows.out);
    // Each pooled row of the page carries compare --pool's numbers in its cells' titles, in
    // the CSV's column order, and its goals: O3 misses the peak (25 %), NO the NMB
    // (18.75 %), Δ meets all (NMB −6.25 %, NME 5.5/24 = 22.9 %, peak (6.5 − 5.5)/5.5 =
    // 18.2 %), MODB has no pairs.
    const std::vector<CsvRow> want = csv_rows(pool.out);
    const std::vector<std::vector<Cell>> got = table_rows(page, "pooled-table");
    ASSERT_EQ(got.size(), want.size());
    const std::vector<pkdtool::CsvRecord> header = pkdtool::csv_records(pool.out);
    const std::map<std::string, std::string> goals = {
        {"O3 MODA", "missed: peak %"}, {"NO MODA", "missed: NMB %"}, {"Δ(O3-NO) MODA", "met"},
        {"O3 MODB", "no pairs"},       {"NO MODB", "no pairs"},      {"Δ(O3-NO) MODB", "no pairs"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::vector<std::string>& names = header.front().fields;
        ASSERT_EQ(got[i].size(), names.size() + 1);
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string& v = want[i].at(names[k]);
            const Cell& c = got[i][k];
            if (c.title.empty())
                EXPECT_EQ(c.text, v) << names[k];
            else
                EXPECT_EQ(c.title, v) << names[k];
        }
        const std::string key = want[i].at("species") + " " + want[i].at("model");
        EXPECT_EQ(got[i].back().text, goals.at(key)) << key;
    }
    EXPECT_NE(page.find("<td class=\"r-num r-miss\" title=\"25\" data-field=\"peak_percent\">25<"),
              std::string::npos);
    // Δ at the last time: R1 (6.5 − 4.5)/4.5 = 44.4 %, R2 (5 − 5.5)/5.5 = −9.09 %; at
    // 1 h: R1 0 %, R2 (4 − 5.5)/5.5 = −27.3 %. R3 has no NO: no Δ row.
    const std::vector<std::vector<Cell>> d = table_rows(page, "delta-table");
    ASSERT_EQ(d.size(), 4u);  // R1 and R2, MODA and MODB
    struct Want {
        std::string run, model;
        double last, hour;
    };
    const Want deltas[] = {{"R1", "MODA", 200 / 4.5, 0},
                           {"R1", "MODB", NAN, NAN},
                           {"R2", "MODA", -50 / 5.5, -150 / 5.5},
                           {"R2", "MODB", NAN, NAN}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[i][0].text, deltas[i].run);
        EXPECT_EQ(d[i][1].text, deltas[i].model);
        // Shown to 4 significant digits (delta.csv has every digit).
        for (const auto& [cell, want] :
             {std::pair{d[i][6].text, deltas[i].last}, std::pair{d[i][7].text, deltas[i].hour}}) {
            if (std::isnan(want)) {
                EXPECT_EQ(cell, "");
            } else {
                ASSERT_FALSE(cell.empty());
                EXPECT_NEAR(std::stod(cell), want, 5e-4 * std::max(1.0, std::fabs(want)));
            }
        }
    }
    EXPECT_EQ(d[1].back().text, "no results given");
    const std::string delta = s.site.read("tables/delta.csv");
    EXPECT_EQ(delta.substr(0, delta.find('\r')),
              "run,model,side,at,minutes,measured,model_value,error_percent,reason");
    EXPECT_NE(delta.find("R1,MODA,,last,90,4.5,6.5,44.44444444444444,"), std::string::npos)
        << delta;
    EXPECT_NE(delta.find("R2,MODA,,hour,60,5.5,4,"), std::string::npos) << delta;
}

TEST_F(ThreeRunReport, WhatWasEvaluatedSectionsAndLinks) {
    const RunResult r = run({"report", "-o", "out/", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line off a terminal
    const std::string page = s.site.read("out/report.html");
    // Every part, in order.
    std::size_t at = 0;
    for (const char* part : {"id=\"runs\"", "id=\"delta\"", "id=\"pooled\"", "id=\"scatter\"",
                             "id=\"run-1\"", "id=\"run-2\"", "id=\"run-3\""}) {
        const std::size_t next = page.find(part, at);
        ASSERT_NE(next, std::string::npos) << part;
        at = next;
    }
    // The run table: check's verdict and explain's reason for R3's missing NO.
    const std::size_t r3 = page.find("<tr id=\"row-3\">");
    ASSERT_NE(r3, std::string::npos);
    const std::string row3 = page.substr(r3, page.find("</tr>", r3) - r3);
    EXPECT_NE(row3.find("sound</span> ("), std::string::npos) << row3;
    EXPECT_NE(row3.find("<b>NO</b>: no channel named NO"), std::string::npos) << row3;
    EXPECT_NE(row3.find("MODA, MODB"), std::string::npos) << row3;
    // Every link's target is in the page, and each run has a link there and back.
    std::set<std::string> ids;
    static const std::regex id(" id=\"([^\"]+)\"");
    for (auto m = std::sregex_iterator(page.begin(), page.end(), id); m != std::sregex_iterator();
         ++m)
        EXPECT_TRUE(ids.insert((*m)[1]).second) << "id " << (*m)[1] << " twice";
    static const std::regex href("href=\"([^\"]*)\"");
    std::set<std::string> targets;
    for (auto m = std::sregex_iterator(page.begin(), page.end(), href); m != std::sregex_iterator();
         ++m) {
        const std::string h = (*m)[1];
        ASSERT_TRUE(h.starts_with("#")) << h;
        EXPECT_TRUE(ids.count(h.substr(1))) << h;
        targets.insert(h.substr(1));
    }
    for (const char* t : {"run-1", "run-2", "run-3", "row-1", "row-2", "row-3"})
        EXPECT_TRUE(targets.count(t)) << t;
    // Self-contained: nothing names a place outside the page.
    for (const char* outside : {"http:", "https:", "src=", "@import", "<link", "<script"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    static const std::regex url("url\\(([^)]*)\\)");
    for (auto m = std::sregex_iterator(page.begin(), page.end(), url); m != std::sregex_iterator();
         ++m)
        EXPECT_TRUE((*m)[1].str().starts_with("#")) << (*m)[0];
    // Each run's section holds plot's figure (its clip paths named apart) and its table.
    for (int k = 1; k <= 3; ++k) {
        const std::string n = std::to_string(k);
        const std::size_t sec = page.find("id=\"run-" + n + "\"");
        const std::string body = page.substr(sec, page.find("</section>", sec) - sec);
        EXPECT_NE(body.find("<svg version=\"1.1\" width="), std::string::npos) << n;
        EXPECT_NE(body.find("clipPath id=\"f" + n + "-clip1\""), std::string::npos) << n;
        EXPECT_NE(body.find("R" + n + ";MODA"), std::string::npos) << n;
    }
}

// The site file's [report] table sets the goals: with |NMB| <= 20 % and |peak| <= 30 %, O3
// (peak 25 %) and NO (NMB 18.75 %) of MODA meet theirs; a goal that is no number is an
// error naming its line, and no page is written.
TEST_F(ThreeRunReport, GoalsFromTheSiteFile) {
    struct Case {
        const char* what;
        std::string toml;
        int status;
        const char* says;  // on standard error
        std::map<std::string, std::string> goals;
    } const cases[] = {
        {"goals of the site",
         "[report]\nnmb = 20\npeak = 30.0\n",
         0,
         nullptr,
         {{"O3 MODA", "met"}, {"NO MODA", "met"}}},
        {"a goal of its own is passed over",
         "[report]\nnmb = 20\nr = 0.9\n",
         0,
         "pkdtool.toml: line 3: report.r: not a goal (nmb, nme, peak), passed over",
         {{"O3 MODA", "missed: peak %"}, {"NO MODA", "met"}}},
        {"a goal that is no number",
         "[report]\nnme = \"35 %\"\n",
         2,
         "pkdtool.toml: line 2: report.nme: a number of per cent, 0 or more, expected",
         {}},
        {"a negative goal", "[report]\npeak = -1\n", 2, "line 2: report.peak", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.site.write("pkdtool.toml", c.toml);
        std::remove(s.site.path("page.html").c_str());
        const RunResult r = run({"report", "-o", "page.html"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        ASSERT_EQ(s.site.exists("page.html"), c.status == 0);
        if (c.status != 0) continue;
        const std::vector<std::vector<Cell>> got =
            table_rows(s.site.read("page.html"), "pooled-table");
        std::size_t seen = 0;
        for (const std::vector<Cell>& row : got) {
            const auto want = c.goals.find(row[0].text + " " + row[1].text);
            if (want == c.goals.end()) continue;
            EXPECT_EQ(row.back().text, want->second) << want->first;
            ++seen;
        }
        EXPECT_EQ(seen, c.goals.size());
    }
}

TEST(Report, ARunWithProblemsAndAPlotFileThatIsNoneAreShownAndTheStatusIs2) {
    ThreeRuns s;
    // R2's run data file cut short after vaduvav made its plot file: check finds the end of
    // the file inside a record, compare cannot read the run.
    const std::string r2 = s.site.read("R2.PKD");
    s.site.write("R2.PKD", r2.substr(0, r2.size() / 2));
    s.site.write("JUNK.SPL", "hello\n");
    const RunResult r = s.pkdtool(
        {"report", "R1.SPL", "R2.SPL", "JUNK.SPL", "--calc-dir", "results", "-o", "p.html"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the run of R2.SPL line 9 cannot be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("JUNK.SPL: not a plot file"), std::string::npos) << r.err;
    const std::string page = s.site.read("p.html");
    const std::size_t r2row = page.find("<tr id=\"row-2\">");
    ASSERT_NE(r2row, std::string::npos);
    const std::string row = page.substr(r2row, page.find("</tr>", r2row) - r2row);
    EXPECT_NE(row.find("1 problem</span>"), std::string::npos) << row;
    EXPECT_NE(row.find("not compared"), std::string::npos) << row;
    const std::size_t junk = page.find("<tr id=\"row-3\">");
    const std::string jrow = page.substr(junk, page.find("</tr>", junk) - junk);
    EXPECT_NE(jrow.find("vaduvav ends in its run phase"), std::string::npos) << jrow;
    EXPECT_NE(page.find("Not compared: R2.SPL"), std::string::npos);
    // The pool is R1's alone.
    const std::vector<std::vector<Cell>> p = table_rows(page, "pooled-table");
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0][3].text, "1");  // runs
    EXPECT_EQ(p[0][4].text, "4");  // n
}

TEST(Report, UsageErrors) {
    Site site;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } const cases[] = {
        {{"report"}, "no plot file given"},
        {{"report", "A.SPL", "--flags", "mark"}, "--flags is omit or keep"},
        {{"report", "A.SPL", "--calc", "X"}, "--calc needs SOURCE=FILE.csv"},
        {{"report", "A.SPL", "--encoding", "koi8"}, "--encoding takes"},
        {{"report", "A.SPL", "--output="}, "requires a non-empty argument"},
    };
    for (const Case& c : cases) {
        const RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(site.exists("report.html"));
    }
}

// The sample archive of examples/: its runs made from their descriptions, plotted by
// vaduvav, reported.
TEST(SampleArchive, FourRunsReported) {
    Site site;
    const std::string dir = "examples/archive/";
    site.write("PLTNAMES.LIS", testing_support::source_file(dir + "PLTNAMES.LIS"));
    site.write("MODELING.PRM", testing_support::source_file(dir + "MODELING.PRM"));
    site.mkdir("runs");
    site.mkdir("results");
    for (const char* m : {"EXA1_MODA", "EXA1_MODB", "EXA2_MODA", "EXA2_MODB", "EXA3_MODA",
                          "EXA4_MODA", "EXA4_MODB"})
        site.write(std::string("results/") + m + ".csv",
                   testing_support::source_file(dir + "results/" + m + ".csv"));
    std::vector<std::string> plots = {"report"};
    for (const char* run : {"EXA1", "EXA2", "EXA3", "EXA4"}) {
        const std::string json =
            testing_support::source_file(dir + "descriptions/" + run + ".json");
        ASSERT_EQ(pkdtool(site, {"make", "-", std::string("runs/") + run + ".PKD"}, &json).status,
                  0);
        ASSERT_EQ(site.run({run, "MODA", "MODB"}).status, 0);
        plots.push_back(std::string(run) + ".SPL");
    }
    plots.insert(plots.end(), {"--calc-dir", "results", "--csv-dir", "tables"});
    const RunResult r = pkdtool(site, plots);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = site.read("report.html");
    EXPECT_NE(page.find("<h1>Model evaluation: 4 runs, 2 models</h1>"), std::string::npos);
    // EXA4 has no NO: no Δ row, and explain says why; EXA3 has no MODB results.
    EXPECT_NE(page.find("<b>NO</b>: no channel named NO"), std::string::npos);
    const std::vector<CsvRow> delta = csv_rows(site.read("tables/delta.csv"));
    EXPECT_TRUE(std::none_of(delta.begin(), delta.end(),
                             [](const CsvRow& d) { return d.at("run") == "EXA4"; }));
    EXPECT_TRUE(std::any_of(delta.begin(), delta.end(), [](const CsvRow& d) {
        return d.at("run") == "EXA3" && d.at("model") == "MODB" &&
               d.at("reason") == "no results given";
    }));
}

// ---- the page in an HTML5 parser and in a browser -----------------------------------------

// A program found on PATH or in /usr/bin; empty when none.
std::string found(const std::string& name) {
    for (const std::string& dir : {std::string("/usr/bin"), std::string("/bin")})
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return {};
}

TEST_F(ThreeRunReport, IsHtml5ThatAStrictParserTakes) {
    const std::string python = found("python3");
    if (python.empty()) GTEST_SKIP() << "no /usr/bin/python3";
    const RunResult probe = s.site.run_program(python, {"-c", "import html5lib"});
    if (probe.status != 0)
        GTEST_SKIP() << "python3-html5lib is not installed (.ci/run installs it)";
    ASSERT_EQ(run({"report", "-o", "page.html"}).status, 0);
    // The strict parser stops at the first parse error of the HTML5 rules.
    const RunResult r = s.site.run_program(python, {"-c",
                                                    "import html5lib, sys\n"
                                                    "p = html5lib.HTMLParser(strict=True)\n"
                                                    "try:\n"
                                                    "    p.parse(open('page.html', 'rb').read())\n"
                                                    "except Exception as e:\n"
                                                    "    print(p.errors[:3], e); sys.exit(1)\n"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The parser's fault finding works: a stray end tag is refused.
    s.site.write("bad.html", "<!DOCTYPE html><html><head><title>t</title></head><body></p>");
    const RunResult bad = s.site.run_program(
        python, {"-c",
                 "import html5lib; html5lib.HTMLParser(strict=True).parse(open('bad.html', "
                 "'rb').read())"});
    EXPECT_NE(bad.status, 0);
}

// The page, with a probe added to a copy of it, opened by headless Chromium: every chart and
// figure has its size, every link its target, nothing is fetched and nothing goes to the
// console; a screenshot of the first screen is drawn.
TEST_F(ThreeRunReport, OpensInARealBrowser) {
    const std::string chromium = found("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "no chromium (Debian package chromium; .ci/run installs it)";
    ASSERT_EQ(run({"report", "-o", "page.html"}).status, 0);
    std::string page = s.site.read("page.html");
    const std::string probe =
        "<script>window.addEventListener('error', e => { document.title = 'ERROR ' + e.message; "
        "});\nwindow.addEventListener('load', () => { const out = [];\n"
        "for (const g of document.querySelectorAll('svg')) { const r = g.getBoundingClientRect(); "
        "out.push('svg ' + Math.round(r.width) + ' ' + Math.round(r.height)); }\n"
        "for (const a of document.querySelectorAll('a[href]')) { const h = a.getAttribute('href'); "
        "out.push('link ' + (h.startsWith('#') && document.getElementById(h.slice(1)) ? 'ok' : "
        "'missing ' + h)); }\n"
        "for (const f of performance.getEntriesByType('resource')) out.push('fetched ' + f.name);\n"
        // Resource timing leaves out files: every element that could load one is named.
        "for (const e of document.querySelectorAll('[src],link,object,embed,iframe,img,image,use,"
        "video,audio,source')) out.push('loads ' + e.outerHTML.slice(0, 80));\n"
        "const p = document.createElement('pre'); p.id = 'probe'; p.textContent = out.join('\\n'); "
        "document.body.appendChild(p); });</script>\n";
    page.insert(page.rfind("</body>"), probe);
    s.site.write("probed.html", page);
    std::vector<std::string> flags = {"--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--host-resolver-rules=MAP * ~NOTFOUND",
                                      "--enable-logging=stderr",
                                      "--v=0",
                                      "--user-data-dir=" + s.site.path("profile"),
                                      "--window-size=1280,1000",
                                      "--virtual-time-budget=5000"};
    if (::geteuid() == 0) flags.push_back("--no-sandbox");  // root has no sandbox to drop to
    std::vector<std::string> dump = flags;
    dump.insert(dump.end(), {"--dump-dom", "file://" + s.site.path("probed.html")});
    const RunResult d = s.site.run_program(chromium, dump);
    ASSERT_EQ(d.status, 0) << d.err;
    const std::size_t at = d.out.find("<pre id=\"probe\">");
    ASSERT_NE(at, std::string::npos) << d.out.substr(0, 2000);
    std::istringstream lines(d.out.substr(at + 16, d.out.find("</pre>", at) - at - 16));
    int svgs = 0, links = 0;
    for (std::string l; std::getline(lines, l);) {
        if (l.starts_with("svg ")) {
            ++svgs;
            int w = 0, h = 0;
            std::istringstream(l.substr(4)) >> w >> h;
            EXPECT_GT(w, 100) << l;
            EXPECT_GT(h, 100) << l;
        } else if (l.starts_with("link ")) {
            ++links;
            EXPECT_EQ(l, "link ok");
        } else {
            ADD_FAILURE() << l;  // a fetch
        }
    }
    // Two Δ charts, a scatter per species (O3, NO), a figure per run.
    EXPECT_EQ(svgs, 2 + 2 + 3);
    EXPECT_GE(links, 5 + 3 + 4 + 3);  // the menu, the run table, the Δ table, back links
    EXPECT_EQ(d.out.find("<title>ERROR"), std::string::npos);
    EXPECT_EQ(d.err.find(":CONSOLE"), std::string::npos) << d.err;
    // The first screen as a picture: a PNG of the window's size.
    std::vector<std::string> shot = flags;
    shot.insert(shot.end(),
                {"--screenshot=" + s.site.path("first.png"), "file://" + s.site.path("page.html")});
    const RunResult p = s.site.run_program(chromium, shot);
    ASSERT_EQ(p.status, 0) << p.err;
    const std::string png = s.site.read("first.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](std::size_t i) {
        return (static_cast<unsigned char>(png[i]) << 24) |
               (static_cast<unsigned char>(png[i + 1]) << 16) |
               (static_cast<unsigned char>(png[i + 2]) << 8) |
               static_cast<unsigned char>(png[i + 3]);
    };
    EXPECT_EQ(be32(16), 1280u);
    EXPECT_EQ(be32(20), 1000u);
    EXPECT_GT(png.size(), 20000u);  // more than a blank screen
}

}  // namespace
