// Tests of the pooled figures (compare --pool) and of the report: the sums of pairs put
// together, worked out by hand; a site of three runs whose pooled figures and Δ(O3 − NO)
// errors are worked out by hand and read back from compare --pool and from the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"
#include "tools/pkdtool/Comparison.h"
#include "tools/pkdtool/Csv.h"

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

// ---- a site of three runs ----------------------------------------------------------------

using CsvRow = std::map<std::string, std::string>;

std::vector<CsvRow> csv_rows(const std::string& text) {
    const std::vector<pkdtool::CsvRecord> recs = pkdtool::csv_records(text);
    std::vector<CsvRow> rows;
    for (std::size_t r = 1; r < recs.size(); ++r) {
        EXPECT_EQ(recs[r].fields.size(), recs[0].fields.size()) << "CSV line " << recs[r].line;
        CsvRow row;
        for (std::size_t i = 0; i < recs[0].fields.size() && i < recs[r].fields.size(); ++i)
            row[recs[0].fields[i]] = recs[r].fields[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

const CsvRow* find_row(const std::vector<CsvRow>& rows, const std::string& species,
                       const std::string& model) {
    for (const CsvRow& r : rows)
        if (r.at("species") == species && r.at("model") == model) return &r;
    return nullptr;
}

double num(const CsvRow& r, const std::string& key) {
    const std::string& v = r.at(key);
    return v.empty() ? NAN : std::stod(v);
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
    // The text table: the heading with the unit, then a line per row holding its numbers.
    EXPECT_EQ(text.substr(0, text.find('\n')).find("MB (ppm)") != std::string::npos, true) << text;
    for (const CsvRow& r : rows) {
        for (const char* f : {"nmb_percent", "r", "peak_percent"}) {
            if (r.at(f).empty()) continue;
            EXPECT_NE(text.find(r.at(f)), std::string::npos) << f << " " << r.at(f);
            EXPECT_NE(json.find("\"" + std::string(f) + "\": " + r.at(f)), std::string::npos) << f;
        }
    }
    EXPECT_NE(json.find("\"reason\": \"no pairs in any run\""), std::string::npos);
    EXPECT_NE(json.find("\"reason\": null"), std::string::npos);
}

}  // namespace
