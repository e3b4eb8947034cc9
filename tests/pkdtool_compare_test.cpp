// Tests of pkdtool compare: the pairs and figures worked out by hand, called in-process; the
// command on runs that vaduvav plots in a site, its three output forms read back, the sample
// site, the channel of a data line with twins, and the answers to bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/csv_rows.h"
#include "tests/support/site.h"
#include "tests/support/twin_channels.h"
#include "tools/pkdtool/commands/CompareRows.h"
#include "tools/pkdtool/numbers/Comparison.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/Decimal.h"
#include "tools/pkdtool/text/Json.h"

namespace {

using pkdtool::Figures;
using pkdtool::Pair;
using pkdtool::Series;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::source_file;
using testing_support::twin_cases;
using testing_support::TwinCase;
using testing_support::twins_run;

// NaN: the figure has no value.
void expect_figure(double got, double want, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " = " << got << ", none expected";
    } else {
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
    }
}

void expect_figures(const Figures& got, const Figures& want) {
    EXPECT_EQ(got.n, want.n);
    expect_figure(got.mean_measured, want.mean_measured, "mean measured");
    expect_figure(got.mean_model, want.mean_model, "mean model");
    expect_figure(got.mb, want.mb, "MB");
    expect_figure(got.nmb, want.nmb, "NMB");
    expect_figure(got.nme, want.nme, "NME");
    expect_figure(got.rmse, want.rmse, "RMSE");
    expect_figure(got.r, want.r, "r");
    expect_figure(got.last_t, want.last_t, "last t");
    expect_figure(got.last_measured, want.last_measured, "last measured");
    expect_figure(got.last_model, want.last_model, "last model");
    expect_figure(got.last_difference, want.last_difference, "last difference");
}

// ---- in-process: the arithmetic --------------------------------------------------------

TEST(CompareFigures, HandWorkedPairSets) {
    const double N = NAN;
    struct Case {
        const char* name;
        Series measured, model;
        Figures want;
    };
    const std::vector<Case> cases = {
        // Measured 1, 2, 4, 5 at 0, 10, 20, 30 min; the model is the line 1 + t/10 through
        // its rows at 0 and 30, so m = 1, 2, 3, 4 and m - o = 0, 0, -1, -1.
        //   n = 4, mean o = 12/4 = 3, mean m = 10/4 = 2.5, MB = -2/4 = -0.5
        //   NMB = -2/12 * 100 = -16.67 %, NME = 2/12 * 100 = 16.67 %, RMSE = sqrt(2/4)
        //   o - ō = -2, -1, 1, 2; m - m̄ = -1.5, -0.5, 0.5, 1.5
        //   Σ(o-ō)(m-m̄) = 3 + 0.5 + 0.5 + 3 = 7, Σ(o-ō)² = 10, Σ(m-m̄)² = 5: r = 7/sqrt(50)
        //   last pair: t 30, o 5, m 4, m - o = -1
        {"4 points against a linear model",
         {{0, 1}, {10, 2}, {20, 4}, {30, 5}},
         {{0, 1}, {30, 4}},
         {4, 3, 2.5, -0.5, -200.0 / 12, 200.0 / 12, std::sqrt(0.5), 7 / std::sqrt(50.0), 30, 5, 4,
          -1}},
        // The same points; the model's rows start at 10 min (2) and end at 30 (4): the point
        // at 0 has no model value, nothing is extrapolated. Pairs at 10, 20, 30:
        // o = 2, 4, 5; m = 2, 3, 4; m - o = 0, -1, -1.
        //   n = 3, mean o = 11/3, mean m = 3, MB = -2/3, NMB = -2/11 * 100, NME = 2/11 * 100
        //   RMSE = sqrt(2/3); o - ō = -5/3, 1/3, 4/3; m - m̄ = -1, 0, 1
        //   Σ(o-ō)(m-m̄) = 5/3 + 4/3 = 3, Σ(o-ō)² = 42/9, Σ(m-m̄)² = 2: r = 3/sqrt(84/9)
        {"model rows start after the first measured point",
         {{0, 1}, {10, 2}, {20, 4}, {30, 5}},
         {{10, 2}, {30, 4}},
         {3, 11.0 / 3, 3, -2.0 / 3, -200.0 / 11, 200.0 / 11, std::sqrt(2.0 / 3),
          3 / std::sqrt(84.0 / 9), 30, 5, 4, -1}},
        // o = -1, 1, 0 sums to 0: no NMB, no NME. m = 0.5 throughout: it does not vary, so no
        // r although n = 3. m - o = 1.5, -0.5, 0.5: MB = 1.5/3, RMSE = sqrt(2.75/3).
        {"measured values summing to 0, a constant model",
         {{0, -1}, {10, 1}, {20, 0}},
         {{0, 0.5}, {20, 0.5}},
         {3, 0, 0.5, 0.5, N, N, std::sqrt(2.75 / 3), N, 20, 0, 0.5, 0.5}},
        // Two pairs: no r. m = 2 + t/10 at 0 and 10: 2, 3; o = 1, 5: m - o = 1, -2.
        {"n < 3",
         {{0, 1}, {10, 5}},
         {{0, 2}, {10, 3}},
         {2, 3, 2.5, -0.5, -100.0 / 6, 300.0 / 6, std::sqrt(2.5), N, 10, 5, 3, -2}},
        {"no measured point inside the model's times",
         {{0, 1}, {10, 2}},
         {{11, 1}, {40, 2}},
         {0, N, N, N, N, N, N, N, N, N, N, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_figures(pkdtool::figures(pkdtool::pairs(c.measured, c.model)), c.want);
    }
}

TEST(CompareFigures, ModelValueIsLinearBetweenNeighboursAndNeverExtrapolated) {
    const Series s = {{0, 1}, {10, 3}, {10, 7}, {40, 4}};
    struct Case {
        double t;
        std::optional<double> want;
    };
    const Case cases[] = {
        {-0.5, std::nullopt},
        {0, 1},
        {5, 2},
        {10, 3},  // of equal times, the first
        {20, 6},
        {40, 4},
        {40.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(pkdtool::value_at(s, c.t), c.want);
    }
    EXPECT_EQ(pkdtool::value_at({}, 0), std::nullopt);
    // Unsorted model rows are put in time order first.
    Series rows =
        pkdtool::model_series(std::vector<double>{30, 0, 10}, std::vector<double>{4, 1, NAN});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(pkdtool::value_at(rows, 15), 2.5);
}

TEST(CompareFigures, DeltaOzoneMinusNitricOxideWithNitricOxideAtOtherTimes) {
    // O3 measured at 0, 10, 20, 30; NO measured at 5, 15, 25 only, so the measured NO is
    // known (linear) at 10 and 20 and not at 0 or 30 (no extrapolation). The model covers
    // 0 to 30 throughout.
    const Series o3 = {{0, 0.00}, {10, 0.10}, {20, 0.30}, {30, 0.40}};
    const Series no = {{5, 0.20}, {15, 0.10}, {25, 0.00}};
    const Series o3_model = {{0, 0.0}, {30, 0.3}};  // 0.1 at 10, 0.2 at 20
    const Series no_model = {{0, 0.3}, {30, 0.0}};  // 0.2 at 10, 0.1 at 20
    // At 10: NO = 0.15, O3 - NO = -0.05; model 0.1 - 0.2 = -0.1.
    // At 20: NO = 0.05, O3 - NO = 0.25;  model 0.2 - 0.1 = 0.1.
    // t0 = 10: D measured 0, 0.3; D modelled 0, 0.2.
    const std::vector<Pair> p = pkdtool::delta_pairs(o3, no, o3_model, no_model);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].t, 10);
    EXPECT_EQ(p[1].t, 20);
    EXPECT_EQ(p[0].measured, 0);
    EXPECT_EQ(p[0].model, 0);
    EXPECT_NEAR(p[1].measured, 0.3, 1e-15);
    EXPECT_NEAR(p[1].model, 0.2, 1e-15);
    // m - o = 0, -0.1; Σo = 0.3: MB = -0.05, NMB = NME = ±0.1/0.3 * 100, RMSE = sqrt(0.01/2).
    expect_figures(pkdtool::figures(p), {2, 0.15, 0.1, -0.05, -100.0 / 3, 100.0 / 3,
                                         std::sqrt(0.005), NAN, 20, 0.3, 0.2, -0.1});
    // Without a time at which both measured series are known there is no pair.
    EXPECT_TRUE(pkdtool::delta_pairs(o3, Series{{31, 0.1}, {40, 0.2}}, o3_model, no_model).empty());
}

TEST(CompareFigures, DecimalNumbersReadAsTheNearestDouble) {
    // The quick path and the general one give the same bits; what is no number is refused.
    const char* const numbers[] = {"0",
                                   "-0",
                                   "0.1",
                                   "0.30000000000000004",
                                   "123456789012345",
                                   "1234567890123456",
                                   "9007199254740993",
                                   "1e22",
                                   "1e23",
                                   "1e-22",
                                   "4.9e-324",
                                   "1.7976931348623157e308",
                                   "5.",
                                   ".5",
                                   "-.25e+2",
                                   "0000.000123",
                                   "1E5",
                                   "2.5e-7",
                                   "0.0089",
                                   "-13.696858819293315",
                                   "inf",
                                   "nan"};
    for (const char* t : numbers) {
        SCOPED_TRACE(t);
        double want = 0, got = 1;
        const std::string_view v(t);
        ASSERT_EQ(std::from_chars(v.data(), v.data() + v.size(), want).ec, std::errc());
        ASSERT_TRUE(pkdtool::decimal_number(v, got));
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want));
    }
    for (const char* t : {"", "-", ".", "e5", "1e", "1e+", "1.2.3", "1,5", " 1", "0x10"}) {
        double v = 0;
        EXPECT_FALSE(pkdtool::decimal_number(t, v)) << t;
    }
}

TEST(CompareFigures, MeasuredRealsAreTheDecimalsTheirShortestTextStandsFor) {
    EXPECT_EQ(pkdtool::measured_value(0.031f), 0.031);
    EXPECT_EQ(pkdtool::measured_value(1e-5f), 1e-5);
    EXPECT_EQ(pkdtool::measured_value(-3.5f), -3.5);
}

// ---- the command on runs of a site -------------------------------------------------------

// Output read back: the table's rows as whitespace-separated words, CSV rows by their header.
using testing_support::csv_rows;
using testing_support::CsvRow;
using testing_support::num;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The row of a species (or Δ row), source and results column.
const CsvRow* find_row(const std::vector<CsvRow>& rows, const std::string& species,
                       const std::string& source, const std::string& run = "") {
    for (const CsvRow& r : rows)
        if (r.at("species") == species && r.at("source") == source &&
            (run.empty() || r.at("run") == run))
            return &r;
    return nullptr;
}

// A one-sided run RUN1 from 09:00: O3 every 10 minutes from 09:00 (time set 1), NO every 10
// minutes from 09:05 (time set 2). vaduvav plots O3 and NO with model MODA; the model
// results are results/SOURCE.csv (with ';' as '_'), when given.
struct RunSite {
    Site site;
    std::string source;  // of %C1
    std::string file;    // its results

    RunSite(std::vector<float> o3, std::vector<pelk::FlagPair> o3_flags, std::vector<float> no,
            const std::string& results) {
        pelk::RunDescription d;
        d.CLKA = 10900;
        d.CLKB = 11000;
        d.timesets = {pelk::TimeSet{{}, sample::every(900, 930, 10)},
                      pelk::TimeSet{{}, sample::every(905, 925, 10)}};
        d.channels = {sample::channel("O3", 1, 1, 0, 1, std::move(o3)),
                      sample::channel("NO", 1, 1, 0, 2, std::move(no))};
        d.channels[0].flags = std::move(o3_flags);
        site.write("RUN1.PKD", pelk::write_pkd(d));
        site.write("PLTNAMES.LIS", "O3\nNO\n");
        const RunResult v = site.run({"RUN1", "MODA"});
        EXPECT_EQ(v.status, 0) << v.out;
        const std::string spl = site.read("RUN1.SPL");
        const std::size_t at = spl.find("%C1 CALC ");
        source = spl.substr(at + 9, spl.find_first_of("\r\n", at) - at - 9);
        site.mkdir("results");
        file = source;
        std::replace(file.begin(), file.end(), ';', '_');
        file = "results/" + file + ".csv";
        if (!results.empty()) site.write(file, results);
    }
};

// The model: O3 = 1 + t/10 and NO = 2 - t/20 from 0 to 30 minutes.
const char* const LINEAR = "minutes,O3,NO\n0,1,2\n30,4,0.5\n";

TEST(Compare, FlagsAndMissingValuesOnARun) {
    constexpr float M = 9.9999E9f;
    struct Case {
        const char* name;
        std::vector<float> o3;
        std::vector<pelk::FlagPair> flags;
        std::vector<std::string> args;
        std::size_t n;
        double mean_measured;
        double mb;
    };
    // Measured O3 1, 2, 4, 5 at 0 to 30 minutes against 1, 2, 3, 4 (the hand-worked case).
    const std::vector<Case> cases = {
        {"all points", {1, 2, 4, 5}, {}, {}, 4, 3, -0.5},
        // The point at 20 (4, model 3) is flagged: left out it leaves o = 1, 2, 5 against
        // 1, 2, 4: mean 8/3, MB -1/3.
        {"a flagged point, omitted", {1, 2, 4, 5}, {{3, "QC"}}, {}, 3, 8.0 / 3, -1.0 / 3},
        {"a flagged point, --flags omit",
         {1, 2, 4, 5},
         {{3, "QC"}},
         {"--flags", "omit"},
         3,
         8.0 / 3,
         -1.0 / 3},
        {"a flagged point, --flags keep",
         {1, 2, 4, 5},
         {{3, "QC"}},
         {"--flags", "keep"},
         4,
         3,
         -0.5},
        // The point at 10 (2, model 2) is missing: o = 1, 4, 5 against 1, 3, 4.
        {"a missing value", {1, M, 4, 5}, {}, {}, 3, 10.0 / 3, -2.0 / 3},
        {"a value that is no finite number", {1, NAN, 4, 5}, {}, {}, 3, 10.0 / 3, -2.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSite s(c.o3, c.flags, {0.3f, 0.2f, 0.1f}, LINEAR);
        std::vector<std::string> args = {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = pkdtool(s.site, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<CsvRow> rows = csv_rows(r.out);
        const CsvRow* o3 = find_row(rows, "O3", s.source);
        ASSERT_NE(o3, nullptr) << r.out;
        EXPECT_EQ(o3->at("n"), std::to_string(c.n));
        expect_figure(num(*o3, "mean_measured"), c.mean_measured, "mean measured");
        expect_figure(num(*o3, "mb"), c.mb, "MB");
        EXPECT_EQ(o3->at("reason"), "");
        EXPECT_EQ(o3->at("unit"), "ppm");
    }
}

TEST(Compare, DeltaRowOnARunWithNitricOxideAtOtherTimes) {
    // O3 at 0, 10, 20, 30: 0, 0.1, 0.3, 0.4; NO at 5, 15, 25: 0.2, 0.1, 0 (the in-process
    // case above); the model as there.
    RunSite s({0, 0.1f, 0.3f, 0.4f}, {}, {0.2f, 0.1f, 0}, "minutes,O3,NO\n0,0,0.3\n30,0.3,0\n");
    const RunResult r = pkdtool(s.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<CsvRow> rows = csv_rows(r.out);
    const CsvRow* d = find_row(rows, "Δ(O3-NO)", s.source);
    ASSERT_NE(d, nullptr) << r.out;
    EXPECT_EQ(d->at("n"), "2");
    expect_figure(num(*d, "mb"), -0.05, "MB");
    expect_figure(num(*d, "nmb_percent"), -100.0 / 3, "NMB");
    expect_figure(num(*d, "last_measured"), 0.3, "last measured");
    expect_figure(num(*d, "last_model"), 0.2, "last model");
    EXPECT_EQ(d->at("last_minutes"), "20");
    // Other names for the two species: no block of that name, no Δ row.
    const RunResult other = pkdtool(
        s.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv", "--ozone", "OZONE"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(find_row(csv_rows(other.out), "Δ(O3-NO)", s.source), nullptr);
    // --no O3 --ozone NO: the difference the other way round.
    const RunResult swapped = pkdtool(s.site, {"compare", "RUN1.SPL", "--calc-dir", "results",
                                               "--csv", "--ozone", "NO", "--no", "O3"});
    ASSERT_EQ(swapped.status, 0) << swapped.err;
    const CsvRow* w = find_row(csv_rows(swapped.out), "Δ(NO-O3)", s.source);
    ASSERT_NE(w, nullptr) << swapped.out;
}

TEST(Compare, ReasonsForRowsWithoutPairs) {
    struct Case {
        const char* name;
        std::vector<float> o3;
        std::string results;  // "": no results file
        std::string o3_reason, delta_reason;
        int status = 0;  // 2: no row of the table has a pair
    };
    constexpr float M = 9.9999E9f;
    const std::vector<Case> cases = {
        {"no results file", {1, 2, 3, 4}, "", "no results given", "no results given", 2},
        {"no column for the species",
         {1, 2, 3, 4},
         "minutes,NO\n0,1\n30,2\n",
         "no results given",
         "no results given"},
        {"a column without values",
         {1, 2, 3, 4},
         "minutes,O3,NO\n0,,1\n30,,2\n",
         "no results given",
         "no results given"},
        {"the model after the measured points",
         {1, 2, 3, 4},
         "minutes,O3,NO\n31,1,1\n40,2,2\n",
         "no overlap in time",
         "no overlap in time",
         2},
        // Usable points on their own make the channel plotworthy; flagged they are not used.
        {"a header without rows",
         {1, 2, 3, 4},
         "minutes,O3,NO\n",
         "no rows in %F",
         "no rows in %F",
         2},
        {"only two usable points, both flagged",
         {1, M, M, 4},
         LINEAR,
         "no usable measured points",
         "no usable measured points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pelk::FlagPair> flags;
        if (std::string(c.name).find("flagged") != std::string::npos) flags = {{1, "Z"}, {4, "Z"}};
        RunSite s(c.o3, flags, {0.3f, 0.2f, 0.1f}, c.results);
        const RunResult r =
            pkdtool(s.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"});
        ASSERT_EQ(r.status, c.status) << r.err;
        const std::vector<CsvRow> rows = csv_rows(r.out);
        const CsvRow* o3 = find_row(rows, "O3", s.source);
        const CsvRow* d = find_row(rows, "Δ(O3-NO)", s.source);
        ASSERT_NE(o3, nullptr) << r.out;
        ASSERT_NE(d, nullptr) << r.out;
        EXPECT_EQ(o3->at("n"), "0");
        auto with_file = [&](std::string t) {
            if (const std::size_t p = t.find("%F"); p != std::string::npos) t.replace(p, 2, s.file);
            return t;
        };
        EXPECT_EQ(o3->at("reason"), with_file(c.o3_reason));
        EXPECT_EQ(o3->at("mb"), "");
        EXPECT_EQ(d->at("n"), "0");
        EXPECT_EQ(d->at("reason"), with_file(c.delta_reason));
    }
}

// The number of times text holds what.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// %S: the source of %C1, %F: its results file, %B: that file's name in the directory.
std::string with_names(std::string t, const RunSite& s) {
    const std::string base = s.file.substr(s.file.find('/') + 1);
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"%S", s.source}, {"%F", s.file}, {"%B", base}})
        for (std::size_t p = t.find(key); p != std::string::npos; p = t.find(key, p + value.size()))
            t.replace(p, key.size(), value);
    return t;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A case of a command on RunSite: its status, what standard error holds and what it does not,
// and the output file present afterwards or not.
struct SiteCase {
    const char* name;
    std::function<void(RunSite&)> setup;  // the site has no results file before it
    std::vector<std::string> args;        // with_names applies
    int status;
    std::vector<std::string> err = {};      // each on standard error (with_names applies)
    std::vector<std::string> not_err = {};  // none on standard error
    const char* out = nullptr;              // the output file: present when made is true
    bool made = false;
    std::vector<std::string> in_out = {};  // in the output file, or standard output without one
    std::vector<std::string> not_in_out = {};
};

void run_site_case(const SiteCase& c) {
    SCOPED_TRACE(c.name);
    RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, "");
    if (c.setup) c.setup(s);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(with_names(a, s));
    const RunResult r = pkdtool(s.site, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& e : c.err)
        EXPECT_NE(r.err.find(with_names(e, s)), std::string::npos) << with_names(e, s) << "\n"
                                                                   << r.err;
    for (const std::string& e : c.not_err)
        EXPECT_EQ(r.err.find(e), std::string::npos) << e << "\n" << r.err;
    std::string out = r.out;
    if (c.out) {
        EXPECT_EQ(s.site.exists(c.out), c.made);
        if (s.site.exists(c.out)) out = s.site.read(c.out);
    }
    for (const std::string& o : c.in_out)
        EXPECT_NE(out.find(with_names(o, s)), std::string::npos) << o << "\n" << out;
    for (const std::string& o : c.not_in_out)
        EXPECT_EQ(out.find(o), std::string::npos) << o << "\n" << out;
}

void write_results(RunSite& s, const std::string& name, const std::string& text) {
    s.site.write(name.empty() ? s.file : "results/" + name, text);
}

TEST(Compare, NoSuccessWithoutAResult) {
    const auto linear = [](RunSite& s) { write_results(s, "", LINEAR); };
    const auto lower_case = [](RunSite& s) {
        write_results(s, lower(s.file.substr(s.file.find('/') + 1)), LINEAR);
    };
    const std::vector<SiteCase> cases = {
        {"results that pair",
         linear,
         {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv", "-o", "out.csv"},
         0,
         {},
         {"pkdtool"},
         "out.csv",
         true,
         {"\r\nRUN1,O3,,%S,O3,ppm,4,"}},
        // The table is written with each row's note, and the status says nothing was compared.
        {"results after the last measured point",
         [](RunSite& s) { write_results(s, "", "minutes,O3,NO\n31,1,1\n40,2,2\n"); },
         {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv", "-o", "out.csv"},
         2,
         {"pkdtool: RUN1.SPL: nothing compared: no row has a pair of measured and model values"},
         {},
         "out.csv",
         true,
         {"no overlap in time"}},
        {"a source without ';'",
         linear,
         {"compare", "RUN1.SPL", "--calc", "RUN1:MODA=%F", "-o", "out.csv"},
         1,
         {"pkdtool compare: --calc 'RUN1:MODA=%F': the source has no ';': the form is "
          "RUN;MODEL=FILE"},
         {},
         "out.csv",
         false},
        {"a source without ';', plot",
         linear,
         {"plot", "RUN1.SPL", "--calc", "RUN1:MODA=%F", "-o", "out.svg"},
         1,
         {"pkdtool plot: --calc 'RUN1:MODA=%F': the source has no ';'"},
         {},
         "out.svg",
         false},
        {"a results directory without a file of the plot file",
         [](RunSite& s) { s.site.mkdir("empty"); },
         {"compare", "RUN1.SPL", "--calc-dir", "empty"},
         2,
         {"pkdtool: empty: no results of any model source of RUN1.SPL found: looked for "
          "'empty/%B'",
          "nothing compared"}},
        {"a results file of another letter case",
         lower_case,
         {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"},
         0,
         {"pkdtool: results/run1_moda.csv: taken as the results of '%S': '%F' is not there, and "
          "only this file of results has its name in another letter case"},
         {"nothing compared"},
         nullptr,
         false,
         {"\r\nRUN1,O3,,%S,O3,ppm,4,"}},
        // As run files are found: of two names in other letter cases, neither.
        {"two results files of other letter cases",
         [&](RunSite& s) {
             lower_case(s);
             write_results(s, "Run1_Moda.csv", LINEAR);
         },
         {"compare", "RUN1.SPL", "--calc-dir", "results"},
         2,
         {"pkdtool: results: no results of any model source of RUN1.SPL found: looked for '%F'"},
         {"taken as"}},
        {"plot with a results directory without a file of the plot file",
         [](RunSite& s) { s.site.mkdir("empty"); },
         {"plot", "RUN1.SPL", "--calc-dir", "empty", "-o", "out.svg"},
         0,
         {"pkdtool: empty: no results of any model source of RUN1.SPL found",
          "pkdtool: RUN1.SPL: no model series of the figure has results: none is drawn"},
         {},
         "out.svg",
         true,
         {"not drawn"}},
        {"plot with results of other species",
         [](RunSite& s) { write_results(s, "", "minutes,X\n0,1\n30,2\n"); },
         {"plot", "RUN1.SPL", "--calc", "%S=%F", "-o", "out.svg"},
         0,
         {"no column O3 in %F", "no model series of the figure has results"},
         {},
         "out.svg",
         true},
        {"plot with results",
         linear,
         {"plot", "RUN1.SPL", "--calc", "%S=%F", "-o", "out.svg"},
         0,
         {},
         {"pkdtool"},
         "out.svg",
         true,
         {},
         {"not drawn"}},
    };
    for (const SiteCase& c : cases) run_site_case(c);
}

// plot and compare read a results file by one reader: a file with rows out of order, times
// given twice, cells of NaN or infinity or a column given twice draws and compares as the
// file that holds what the reader takes of it, and each is warned of once.
TEST(Compare, ResultsAreReadOneWayByPlotAndCompare) {
    struct Case {
        const char* name;
        std::string given, taken;
        std::vector<std::string> warnings;  // each once on standard error, in both commands
    };
    const std::string four = "minutes,O3,NO\n0,1,2\n10,2,1.5\n20,3,1\n30,4,0.5\n";
    const std::vector<Case> cases = {
        {"rows out of order",
         "minutes,O3,NO\n20,3,1\n0,1,2\n30,4,0.5\n10,2,1.5\n",
         four,
         {"%F: line 3: minutes 0 after minutes 20 of line 2: the rows are read in time order"}},
        {"a time given again with other values",
         "minutes,O3,NO\n0,1,2\n10,2,1.5\n10,7,7\n20,3,1\n30,4,0.5\n",
         four,
         {"%F: line 4: minutes 10 given again, with other values than on line 3: line 3 is "
          "used"}},
        {"out of order, and the time of the first row given again first",
         "minutes,O3,NO\n10,2,1.5\n0,1,2\n20,3,1\n30,4,0.5\n10,9,9\n",
         four,
         {"%F: line 3: minutes 0 after minutes 10 of line 2",
          "%F: line 6: minutes 10 given again, with other values than on line 2: line 2 is "
          "used"}},
        {"a time given again with the same values",
         "minutes,O3,NO\n0,1,2\n10,2,1.5\n10,2,1.5\n20,3,1\n30,4,0.5\n",
         four,
         {}},
        {"NaN and infinities",
         "minutes,O3,NO\n0,1,2\n10,nan,inf\n15,-inf,NaN\n20,3,1\n25,INF,-Infinity\n30,4,0.5\n",
         "minutes,O3,NO\n0,1,2\n10,,\n15,,\n20,3,1\n25,,\n30,4,0.5\n",
         {"%F: line 3: O3 value 'nan' is no finite number: every such cell of O3 is taken as no "
          "value",
          "%F: line 3: NO value 'inf' is no finite number: every such cell of NO is taken as no "
          "value"}},
        {"a column name given twice",
         "minutes,O3,NO,o3\n0,1,2,9\n10,2,1.5,9\n20,3,1,9\n30,4,0.5,9\n",
         four,
         {"%F: line 1: column 4 'o3' has the name of column 2: column 2 is used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, "");
        const std::vector<std::string> compare = {"compare", "RUN1.SPL", "--calc-dir", "results",
                                                  "--csv"};
        const std::vector<std::string> plot = {"plot",    "RUN1.SPL", "--calc-dir",
                                               "results", "-o",       "out.svg"};
        s.site.write(s.file, c.taken);
        const RunResult want_table = pkdtool(s.site, compare);
        ASSERT_EQ(want_table.status, 0) << want_table.err;
        ASSERT_EQ(want_table.err, "");
        ASSERT_EQ(pkdtool(s.site, plot).status, 0);
        const std::string want_svg = s.site.read("out.svg");
        s.site.write(s.file, c.given);
        const RunResult table = pkdtool(s.site, compare);
        EXPECT_EQ(table.status, 0) << table.err;
        EXPECT_EQ(table.out, want_table.out);
        const RunResult drawn = pkdtool(s.site, plot);
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_TRUE(s.site.read("out.svg") == want_svg) << "the picture differs";
        std::size_t warned = 0;
        for (const std::string& w : c.warnings) {
            const std::string text = "pkdtool: " + with_names(w, s);
            EXPECT_EQ(count_of(table.err, text), 1u) << text << "\n" << table.err;
            EXPECT_EQ(count_of(drawn.err, text), 1u) << text << "\n" << drawn.err;
            ++warned;
        }
        // Nothing else is said.
        EXPECT_EQ(count_of(table.err, "pkdtool: "), warned) << table.err;
    }
}

// The plot file of RUN1 with edit applied.
void edit_spl(RunSite& s, const std::function<void(std::string&)>& edit) {
    std::string spl = s.site.read("RUN1.SPL");
    edit(spl);
    s.site.write("RUN1.SPL", spl);
}

// The line of text that begins with start, without its line end.
std::string line_of(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find_first_of("\r\n", at) - at);
}

TEST(Compare, OtherStatementsAreTrue) {
    // A second line of model 1 in the O3 block, under the name OZONE.
    const auto second_name = [](RunSite& s) {
        edit_spl(s, [](std::string& spl) {
            const std::string l = line_of(spl, "1 %C1 O3 ");
            spl.insert(spl.find(l) + l.size(), "\r\n1 %C1 OZONE   MODA");
        });
    };
    // The '* NO' line taken out: the NO block's lines fall into the O3 block.
    const auto merged = [](RunSite& s) {
        edit_spl(s, [](std::string& spl) {
            const std::string l = line_of(spl, "* NO");
            spl.erase(spl.find(l), l.size() + 2);
        });
        write_results(s, "", LINEAR);
    };
    // The sample run with its last comment cut short, in the sample site.
    const auto cut = [](RunSite& s) {
        s.site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
        s.site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
        s.site.mkdir("runs");
        pelk::Bytes run = pelk::write_pkd(sample::abc123());
        run.resize(run.size() - 10);
        s.site.write("runs/ABC123.PKD", run);
    };
    const std::string cut_note =
        "note: the file ends inside comment record 3 (record 36 of the file, 27 bytes of it "
        "there): that comment is cut short";
    const std::vector<SiteCase> cases = {
        {"a model drawn under its second name",
         [&](RunSite& s) {
             second_name(s);
             write_results(s, "", "minutes,OZONE,NO\n0,1,2\n30,4,0.5\n");
         },
         {"plot", "RUN1.SPL", "--calc-dir", "results", "-o", "out.svg"},
         0,
         {"no column O3 in %F"},
         {},
         "out.svg",
         true,
         {"MODA as OZONE"},
         {"not drawn"}},
        {"a model drawn under neither name",
         [&](RunSite& s) {
             second_name(s);
             write_results(s, "", "minutes,NO\n0,2\n30,0.5\n");
         },
         {"plot", "RUN1.SPL", "--calc-dir", "results", "-o", "out.svg"},
         0,
         {},
         {},
         "out.svg",
         true,
         // The legend's note, in the rows its column breaks it into.
         {"not drawn,", "no column O3 in %F: MODA.", "in %F: MODA as OZONE<"}},
        {"a '* NAME' line missing, plot",
         merged,
         {"plot", "RUN1.SPL", "--calc-dir", "results", "-o", "out.svg"},
         0,
         {"pkdtool: RUN1.SPL: line 15: a second TITLE line in block O3 of line 11: a '* NAME' "
          "line is missing before this one? Its lines are taken into block O3"},
         {},
         "out.svg",
         true},
        {"a '* NAME' line missing, compare",
         merged,
         {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"},
         2,
         {"a second TITLE line in block O3"},
         {},
         nullptr,
         false,
         {"2 data series in the block and the model line names no side (N): which to pair is "
          "not known"},
         {"no usable measured points"}},
        {"a run file cut inside its last comment, dump",
         cut,
         {"dump", "runs/ABC123.PKD"},
         0,
         {},
         {},
         nullptr,
         false,
         {"  C Side B ozone point at 11:00 lost in a calibration.\n  " + cut_note +
          "; it is not shown\n"}},
        {"the same as JSON",
         cut,
         {"dump", "--json", "runs/ABC123.PKD"},
         0,
         {"pkdtool: runs/ABC123.PKD: " + cut_note + "; it is not described"}},
        {"the same, explain",
         cut,
         {"explain", "ABC123", "MODA"},
         0,
         {},
         {},
         nullptr,
         false,
         {"\n  " + cut_note + "\n"}},
        {"a whole run, explain",
         [&](RunSite& s) {
             cut(s);
             s.site.write("runs/ABC123.PKD", pelk::write_pkd(sample::abc123()));
         },
         {"explain", "ABC123", "MODA"},
         0,
         {},
         {},
         nullptr,
         false,
         {},
         {"cut short"}},
    };
    for (const SiteCase& c : cases) run_site_case(c);
}

// explain's line for the model results, typed as it stands, is taken by compare and plot.
TEST(Compare, ExplainsResultsLineWorksWhenTyped) {
    RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, LINEAR);
    const RunResult e = pkdtool(s.site, {"explain", "RUN1", "MODA", "MODB"});
    ASSERT_EQ(e.status, 0) << e.err;
    const std::string line = line_of(e.out, "  plot and compare take their results as ");
    ASSERT_NE(line, "") << e.out;
    // The words of the line as a shell takes them, up to the ';' outside quotes.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    std::size_t i = line.find(" as ") + 4;
    for (; i < line.size() && (quoted || line[i] != ';'); ++i) {
        if (line[i] == '\'') {
            quoted = !quoted;
            any = true;
        } else if (line[i] == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += line[i];
            any = true;
        }
    }
    if (any) words.push_back(word);
    ASSERT_EQ(words.size(), 4u) << line;
    EXPECT_EQ(words[0], "--calc");
    EXPECT_EQ(words[1], s.source + "=FILE.csv");
    EXPECT_EQ(words[2], "--calc");
    s.site.write("FILE.csv", LINEAR);
    for (const char* command : {"compare", "plot"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "RUN1.SPL"};
        args.insert(args.end(), words.begin(), words.end());
        const RunResult r = pkdtool(s.site, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Try "), std::string::npos) << r.err;
    }
    // The directory's files, as --calc-dir looks for them.
    const std::string dir = line.substr(line.find("; or as ") + 8);
    EXPECT_EQ(dir.substr(0, dir.find(',')), "--calc-dir DIR with DIR/" + s.file.substr(8));
    const RunResult r = pkdtool(s.site, {"compare", "RUN1.SPL", "--calc-dir", "results"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Compare, AnswersThatDoNotMislead) {
    const std::string long_source(1 << 20, 'S');
    const auto long_name = [&](RunSite& s) {
        edit_spl(s, [&](std::string& spl) {
            const std::string l = line_of(spl, "%C1 CALC ");
            spl.replace(spl.find(l), l.size(), "%C1 CALC " + long_source + ";MODA");
        });
    };
    const std::vector<SiteCase> cases = {
        // Sums of 4 values of 1e308 pass the largest double.
        {"model values of 1e308",
         [](RunSite& s) { write_results(s, "", "minutes,O3,NO\n0,1e308,1e308\n30,1e308,1e308\n"); },
         {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"},
         0,
         {},
         {"pkdtool"},
         nullptr,
         false,
         {"\r\nRUN1,O3,,%S,O3,ppm,4,3,,,,,,,30,5,1e+308,1e+308,a sum or difference of the values "
          "passes the largest double (about 1.8e308): the figures it takes are left empty\r\n"}},
        {"a source name of 1 MB, compare",
         long_name,
         {"compare", "RUN1.SPL", "--calc-dir", "results"},
         2,
         {"pkdtool: results: no results of any model source of RUN1.SPL found: looked for "
          "'results/SSSSSSSSSS",
          "nothing compared"},
         {"too long"}},
        {"a source name of 1 MB, plot",
         long_name,
         {"plot", "RUN1.SPL", "--calc-dir", "results", "-o", "out.svg"},
         0,
         {"no results of any model source of RUN1.SPL found"},
         {"too long"},
         "out.svg",
         true},
    };
    for (const SiteCase& c : cases) run_site_case(c);
}

TEST(Compare, ResultsFileWithByteOrderMarkAndBlanksIsReadAsMeant) {
    RunSite plain({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, LINEAR);
    const RunResult want =
        pkdtool(plain.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"});
    ASSERT_EQ(want.status, 0) << want.err;
    RunSite edited({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f},
                   "\xEF\xBB\xBF minutes , O3 ,\tNO \r\n0,1,2\r\n30,4,0.5\r\n");
    const RunResult got =
        pkdtool(edited.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, "");
    // Quoted fields are read by the general reader, to the same table.
    RunSite quoted({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f},
                   "\"minutes\",\"O3\",NO\n0,\"1\",2\n\n30,4,\"0.5\"\n");
    const RunResult q =
        pkdtool(quoted.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.out, want.out);
    // --calc gives the same as the directory.
    const RunResult given = pkdtool(
        plain.site, {"compare", "RUN1.SPL", "--calc", plain.source + "=" + plain.file, "--csv"});
    EXPECT_EQ(given.out, want.out) << given.err;
}

// Bytes above 127 of the plot file (here the unit of its #YLABEL) are shown as the characters
// of the code page --encoding names, code page 437 by default.
TEST(Compare, PlotFileTextsThroughTheirCodePage) {
    RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, LINEAR);
    std::string spl = s.site.read("RUN1.SPL");
    const std::size_t at = spl.find("(ppm)");
    ASSERT_NE(at, std::string::npos) << spl;
    spl.replace(at, 5, "(\xE6g\x80)");
    s.site.write("RUN1.SPL", spl);
    struct Case {
        std::vector<std::string> args;
        std::string unit;
    };
    const Case cases[] = {
        {{}, "µgÇ"},
        {{"--encoding", "cp437"}, "µgÇ"},
        {{"--encoding", "latin1"}, "æg\xC2\x80"},
        {{"--encoding=cp1252"}, "æg€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        std::vector<std::string> args = {"compare", "RUN1.SPL", "--calc-dir", "results", "--csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = pkdtool(s.site, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<CsvRow> rows = csv_rows(r.out);
        const CsvRow* o3 = find_row(rows, "O3", s.source);
        ASSERT_NE(o3, nullptr) << r.out;
        EXPECT_EQ(o3->at("unit"), c.unit);
        EXPECT_EQ(o3->at("n"), "4");
    }
}

TEST(Compare, PlotListsResultsWithoutRows) {
    RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, "minutes,O3,NO\n");
    const RunResult r =
        pkdtool(s.site, {"plot", "RUN1.SPL", "--calc", s.source + "=" + s.file, "-o", "out.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(s.site.read("out.svg").find("no rows in " + s.file), std::string::npos);
}

// ---- the sample site ---------------------------------------------------------------------

class SampleCompare : public ::testing::Test {
protected:
    void SetUp() override {
        site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
        site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
        site.mkdir("runs");
        site.write("runs/ABC123.PKD", pelk::write_pkd(sample::abc123()));
        site.write("ABC123.SPL", source_file("examples/expected/ABC123.SPL"));
        site.mkdir("docs");
        site.write("docs/ABC123A_MODA.csv", source_file("docs/ABC123A_MODA.csv"));
    }
    // The text table fits COLUMNS (columns: a number, or unset) of the environment.
    RunResult compare(std::vector<std::string> more, const std::string& columns = "") {
        std::vector<std::string> args = {columns.empty() ? "-uCOLUMNS" : "COLUMNS=" + columns,
                                         PKDTOOL_BINARY,
                                         "compare",
                                         "ABC123.SPL",
                                         "--calc-dir",
                                         "docs"};
        args.insert(args.end(), more.begin(), more.end());
        return site.run_program("env", args);
    }
    Site site;
};

// A number of the CSV as printf's %.Ng writes it.
std::string g_text(const std::string& csv, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, std::stod(csv));
    return buf;
}

TEST_F(SampleCompare, ModaHasFiguresForOzoneNitricOxideAndTheirDifference) {
    const RunResult r = compare({"--csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<CsvRow> rows = csv_rows(r.out);
    for (const char* species : {"O3", "NO", "Δ(O3-NO)"}) {
        SCOPED_TRACE(species);
        const CsvRow* row = find_row(rows, species, "ABC123A;MODA");
        ASSERT_NE(row, nullptr) << r.out;
        EXPECT_GE(std::stoi(row->at("n")), 3);
        for (const char* f : {"mean_measured", "mean_model", "mb", "nmb_percent", "nme_percent",
                              "rmse", "r", "last_measured", "last_model", "last_difference"})
            EXPECT_TRUE(std::isfinite(num(*row, f))) << f;
        EXPECT_EQ(row->at("run"), "ABC123");
        EXPECT_EQ(row->at("side"), "1");
        EXPECT_EQ(row->at("reason"), "");
    }
    // The other sources have no results file in docs/.
    const CsvRow* b = find_row(rows, "O3", "ABC123B;MODA");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->at("reason"), "no results given");
    EXPECT_EQ(b->at("side"), "2");
}

// --run 'runs\ABC123.PKD' is the run the '%D1' line finds with the prefix 'runs\': the same
// rows, their run column the name as given.
TEST_F(SampleCompare, GivenRunWithBackslashesIsTheRunOfTheLine) {
    const RunResult d1 = compare({"--csv"});
    ASSERT_EQ(d1.status, 0) << d1.err;
    const RunResult given = compare({"--csv", "--run", "runs\\ABC123.PKD"});
    ASSERT_EQ(given.status, 0) << given.err;
    // The reader's messages name the run as the line's prefix spells it, as given.
    EXPECT_EQ(given.err, d1.err);
    const std::vector<CsvRow> a = csv_rows(d1.out), b = csv_rows(given.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].at("run"), "runs\\ABC123.PKD");
        CsvRow same = b[i];
        same["run"] = a[i].at("run");
        EXPECT_EQ(same, a[i]);
    }
}

TEST_F(SampleCompare, TableCsvAndJsonCarryTheSameNumbers) {
    const RunResult csv = compare({"--csv"});
    const RunResult json = compare({"--json"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<CsvRow> rows = csv_rows(csv.out);
    ASSERT_FALSE(rows.empty());

    // The table with every column: a heading line, then one line per CSV row with the same
    // words (the run column is not shown for one run), each number as %.Ng writes it with
    // N --digits (4 by default; 17 reads back as the same double), a count whole.
    static const char* const shown[] = {"species",
                                        "side",
                                        "source",
                                        "name",
                                        "unit",
                                        "n",
                                        "mean_measured",
                                        "mean_model",
                                        "mb",
                                        "nmb_percent",
                                        "nme_percent",
                                        "rmse",
                                        "r",
                                        "last_minutes",
                                        "last_measured",
                                        "last_model",
                                        "last_difference",
                                        "reason"};
    for (const int digits : {4, 2, 17}) {
        SCOPED_TRACE(digits);
        std::vector<std::string> args = {"--wide"};
        if (digits != 4) args.insert(args.end(), {"--digits", std::to_string(digits)});
        const RunResult text = compare(args);
        ASSERT_EQ(text.status, 0) << text.err;
        const std::vector<std::string> table = lines(text.out);
        ASSERT_EQ(table.size(), rows.size() + 1) << text.out;
        EXPECT_EQ(words(table[0]).front(), "species");
        EXPECT_EQ(table[0].find("(ppm)"), std::string::npos) << table[0];
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::vector<std::string> want;
            bool figure = false;  // from the means on, up to the note
            for (const char* k : shown) {
                const std::string& cell = rows[i].at(k);
                figure = (figure || std::string_view(k) == "mean_measured") &&
                         std::string_view(k) != "reason";
                for (const std::string& w :
                     words(figure && !cell.empty() ? g_text(cell, digits) : cell))
                    want.push_back(w);
            }
            EXPECT_EQ(words(table[i + 1]), want) << "row " << i;
        }
    }

    // The JSON parses and holds the same literals (null for an empty cell).
    std::string err;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(json.out, err);
    ASSERT_TRUE(doc) << err;
    const pkdtool::Json* list = doc->find("rows");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const pkdtool::Json& o = list->items[i];
        ASSERT_EQ(o.members.size(), rows[i].size());
        for (const pkdtool::Member& m : o.members) {
            SCOPED_TRACE(m.key);
            const std::string& cell = rows[i].at(m.key);
            if (cell.empty() && m.key != "name") {
                EXPECT_EQ(m.value.type, pkdtool::Json::Type::Null);
            } else {
                EXPECT_EQ(m.value.text, cell);
                const bool text_field = m.key == "run" || m.key == "species" || m.key == "source" ||
                                        m.key == "name" || m.key == "unit" || m.key == "reason";
                EXPECT_EQ(m.value.type,
                          text_field ? pkdtool::Json::Type::String : pkdtool::Json::Type::Number);
            }
        }
    }
    // Every number reads back as the double it was written from: the shortest form.
    for (const CsvRow& row : rows)
        for (const char* k : {"mean_measured", "mb", "rmse", "r"}) {
            const std::string& v = row.at(k);
            if (v.empty()) continue;
            char buf[32];
            const double d = std::stod(v);
            EXPECT_EQ(std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr), v);
        }
}

// The terminal's table: 100 columns without COLUMNS, the last pair and then the means left
// to --wide as the width asks, never a column that tells rows apart.
TEST_F(SampleCompare, TheTextTableFitsTheTerminal) {
    const std::string narrow = "species side model results unit n MB NMB % NME % RMSE r";
    const std::string means =
        "species side model results unit n measured model MB NMB % NME % "
        "RMSE r";
    const std::string every = means + " last t last measured last model last model-measured";
    struct Case {
        std::string columns;  // "": unset
        std::vector<std::string> more;
        std::string heading;
        std::size_t fit;  // the characters a line holds at most; 0: not bounded
    };
    const std::string pooled = "species model unit runs n measured model MB NMB % NME % RMSE r";
    const std::vector<Case> cases = {
        {"", {}, narrow, 100},
        {"100", {}, narrow, 100},
        {"not a number", {}, narrow, 100},
        {"30", {}, narrow, 0},
        {"120", {}, means, 120},
        {"200", {}, every, 200},
        {"30", {"--wide"}, every, 0},
        {"", {"--pool"}, pooled + " peak %", 100},
        {"200", {"--pool"}, pooled + " max measured max model peak %", 200},
        {"60", {"--pool"}, "species model unit runs n MB NMB % NME % RMSE r peak %", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns + (c.more.empty() ? "" : " " + c.more[0]));
        const RunResult r = compare(c.more, c.columns);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> table = lines(r.out);
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(words(table[0]), words(c.heading));
        if (c.fit == 0) continue;
        for (const std::string& l : table) {
            const auto chars =
                std::count_if(l.begin(), l.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
            EXPECT_LE(static_cast<std::size_t>(chars), c.fit) << l;
        }
    }
    // The rows as a terminal shows them: the unit on each, a row without pairs its note in
    // place of the figures.
    const std::vector<std::string> table = lines(compare({}).out);
    ASSERT_GE(table.size(), 3u);
    EXPECT_EQ(table[0],
              "species   side  model         results   unit   n        MB   NMB %  NME %     RMSE"
              "       r");
    EXPECT_EQ(table[1],
              "O3        1     ABC123A;MODA  O3        ppm   13  -0.02937   -13.7   13.8  0.03375"
              "  0.9995");
    EXPECT_EQ(table[2], "O3        1     ABC123A;MODB  O3        ppm    0  no results given");
}

// The shape of the text table on rows made by hand: each row's unit, the note column for a
// row with figures and a note, a long name pushing on its own line only.
TEST(CompareTable, UnitsNotesAndLongCells) {
    pkdtool::Texts texts;
    auto row = [&](const std::string& species, const std::string& unit, std::size_t n, double mb,
                   const std::string& reason) {
        pkdtool::CompareRow r;
        r.run = "R";
        r.species = r.name = texts.keep(species);
        r.source = "S;M";
        r.side = 1;
        r.unit = texts.keep(unit);
        r.f.n = n;
        r.f.mb = mb;
        r.f.rmse = std::abs(mb);
        r.reason = texts.keep(reason);
        return r;
    };
    const std::vector<pkdtool::CompareRow> rows = {
        row("OH", "molecule cm⁻³", 12, 1.234567e7, ""),
        row("TEMP", "K", 3, -0.000012345, "a note beside figures"),
        row(std::string(200, 'X'), "ppm", 0, NAN, "no results given"),
    };
    pkdtool::OutputBuffer out;
    pkdtool::write_table(rows, pkdtool::CompareOptions::Form::Text, false, out, {3, 100, false});
    const std::vector<std::string> table = lines(std::string(out.view()));
    ASSERT_EQ(table.size(), 4u) << out.view();
    EXPECT_EQ(words(table[0]),
              words("species side model results unit n MB NMB % NME % RMSE r note"));
    EXPECT_EQ(words(table[1]), words("OH 1 S;M OH molecule cm⁻³ 12 1.23e+07 1.23e+07"));
    EXPECT_EQ(words(table[2]),
              words("TEMP 1 S;M TEMP K 3 -1.23e-05 1.23e-05 a note beside figures"));
    EXPECT_EQ(words(table[3]), words(std::string(200, 'X') + " 1 S;M " + std::string(200, 'X') +
                                     " ppm 0 no results given"));
    // Numbers and notes line up under their headings; the long name pads its column to 80.
    EXPECT_EQ(table[2].find("-1.23e-05") + 9, table[0].find("MB") + 2);
    EXPECT_EQ(table[2].find("a note"), table[0].find("note"));
    EXPECT_EQ(table[2].substr(0, 83), "TEMP" + std::string(78, ' ') + "1");
}

TEST_F(SampleCompare, ManyPlotFilesGiveOneTableWithARunColumn) {
    // A second run: the sample under another identifier, with its own plot file.
    pelk::RunDescription other = sample::abc123();
    site.write("runs/ABC124.PKD", pelk::write_pkd(other));
    const RunResult v = site.run({"ABC124", "MODA", "MODB"});
    ASSERT_EQ(v.status, 0) << v.out;
    site.write("docs/ABC124A_MODA.csv", source_file("docs/ABC123A_MODA.csv"));
    const RunResult r = pkdtool(site, {"compare", "ABC123.SPL", "ABC124.SPL", "--calc-dir", "docs",
                                       "--csv", "-o", "all.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<CsvRow> rows = csv_rows(site.read("all.csv"));
    const CsvRow* a = find_row(rows, "O3", "ABC123A;MODA", "ABC123");
    const CsvRow* b = find_row(rows, "O3", "ABC124A;MODA", "ABC124");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->at("mb"), b->at("mb"));  // the same run and results under two names
    const RunResult text =
        pkdtool(site, {"compare", "ABC123.SPL", "ABC124.SPL", "--calc-dir", "docs"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(words(lines(text.out)[0])[0], "run");
}

// ---- the channel of a data line ------------------------------------------------------------

TEST(CompareNamedChannel, PairsTheChannelVaduvavChose) {
    for (const TwinCase& c : twin_cases()) {
        // One row a side: the cases of one side only.
        if (c.chosen.size() != 1) continue;
        SCOPED_TRACE(c.name);
        const int channel = c.chosen[0];
        const pelk::RunDescription d = twins_run(c);
        Site site;
        site.write("RUN1.PKD", pelk::write_pkd(d));
        site.write("PLTNAMES.LIS", c.species);
        const RunResult v = site.run({"RUN1", "MODA"});
        ASSERT_EQ(v.status, 0) << v.out;
        // A model of 0 throughout the run: MB is minus the mean measured value.
        const std::string spl = site.read("RUN1.SPL");
        const std::size_t at = spl.find("%C1 CALC ");
        const std::string source = spl.substr(at + 9, spl.find_first_of("\r\n", at) - at - 9);
        // Its column is the species list's name, as the model series line names it.
        site.write("moda.csv",
                   "minutes," + c.species.substr(0, c.species.find('\n')) + "\n0,0\n480,0\n");
        const RunResult r =
            pkdtool(site, {"compare", "RUN1.SPL", "--calc", source + "=moda.csv", "--csv"});
        // Without a pair in the table, compare ends with status 2.
        ASSERT_EQ(r.status, channel == 0 ? 2 : 0) << r.err;
        const std::vector<CsvRow> rows = csv_rows(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        if (channel == 0) {
            EXPECT_EQ(rows[0].at("n"), "0");
            EXPECT_EQ(rows[0].at("reason"), "no usable measured points");
            EXPECT_NE(r.err.find("names no channel: not compared"), std::string::npos) << r.err;
            continue;
        }
        const std::size_t i = static_cast<std::size_t>(channel - 1);
        double sum = 0;
        for (float x : d.channels[i].values) sum += pkdtool::measured_value(x);
        EXPECT_EQ(rows[0].at("n"), std::to_string(i + 3));
        expect_figure(num(rows[0], "mean_measured"), sum / static_cast<double>(i + 3),
                      "mean measured");
        if (std::string(c.name).find("twin") != std::string::npos) {
            EXPECT_NE(r.err.find("compared, the channel the line names in all 8 bytes; twin"),
                      std::string::npos)
                << r.err;
        }
    }
}

// ---- bad input and usage -----------------------------------------------------------------

TEST(CompareBadInput, StatusMessageAndNoOutputFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no plot file", {"NOSUCH.SPL"}, 2, "pkdtool: NOSUCH.SPL: cannot open"},
        {"not a plot file", {"junk.SPL"}, 2, "pkdtool: junk.SPL: not a plot file"},
        {"a results file without header",
         {"RUN1.SPL", "--calc", "%S=bad.csv"},
         2,
         "pkdtool: bad.csv: line 1: header row 'minutes,NAME1,NAME2,...' expected"},
        {"a results file that is missing",
         {"RUN1.SPL", "--calc", "%S=none.csv"},
         2,
         "pkdtool: none.csv: cannot open"},
        {"a results directory that is none",
         {"RUN1.SPL", "--calc-dir", "nodir"},
         2,
         "pkdtool: nodir: cannot open"},
        {"a results directory that is a file",
         {"RUN1.SPL", "--calc-dir", "junk.SPL"},
         2,
         "pkdtool: junk.SPL: not a directory"},
        {"a bad file in the results directory",
         {"RUN1.SPL", "--calc-dir", "bad"},
         2,
         "header row 'minutes,NAME1,NAME2,...' expected"},
        {"--species naming no block",
         {"RUN1.SPL", "--species", "XYZ"},
         2,
         "no species block 'XYZ'"},
        {"one bad plot file of two", {"RUN1.SPL", "junk.SPL"}, 2, "pkdtool: junk.SPL: not a plot"},
        {"a run file that is missing",
         {"RUN1.SPL", "--run", "NOSUCH.PKD"},
         2,
         "pkdtool: NOSUCH.PKD: cannot open"},
        {"--flags of another value", {"RUN1.SPL", "--flags", "mark"}, 1, "--flags is omit or keep"},
        {"--csv and --json", {"RUN1.SPL", "--csv", "--json"}, 1, "exclude each other"},
        {"--digits of 0", {"RUN1.SPL", "--digits", "0"}, 1, "--digits takes a number from 1 to 17"},
        {"--digits of 18", {"RUN1.SPL", "--digits", "18"}, 1, "--digits takes a number"},
        {"--digits not a number", {"RUN1.SPL", "--digits", "4x"}, 1, "--digits takes a number"},
        {"--digits with --csv",
         {"RUN1.SPL", "--csv", "--digits", "6"},
         1,
         "--digits and --wide shape the text table: not with --csv or --json"},
        {"--wide with --json", {"RUN1.SPL", "--wide", "--json"}, 1, "not with --csv or --json"},
        {"a code page not known",
         {"RUN1.SPL", "--encoding", "utf8"},
         1,
         "--encoding takes cp437, latin1 or cp1252"},
        {"--run with two plot files",
         {"RUN1.SPL", "RUN1.SPL", "--run", "RUN1.PKD"},
         1,
         "--run needs one plot file"},
        {"the same --calc source twice",
         {"RUN1.SPL", "--calc", "a;m=x.csv", "--calc", "A;M=y.csv"},
         1,
         "--calc gives source A;M twice"},
        {"--calc without a file", {"RUN1.SPL", "--calc", "a"}, 1, "--calc needs SOURCE=FILE.csv"},
        {"an unknown option", {"RUN1.SPL", "--bias"}, 1, "unrecognized option '--bias'"},
        {"no plot file given", {"--csv"}, 1, "no plot file given"},
        {"a value missing", {"RUN1.SPL", "-o"}, 1, "option requires an argument -- 'o'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, LINEAR);
        s.site.write("junk.SPL", "hello\n");
        s.site.write("bad.csv", "time,O3\n0,1\n");
        s.site.mkdir("bad");
        s.site.write("bad/" + s.file.substr(s.file.find('/') + 1), "O3\n1\n");
        s.site.write("out.txt", "old\n");
        std::vector<std::string> args = {"compare"};
        for (std::string a : c.args) {
            if (const std::size_t p = a.find("%S"); p != std::string::npos)
                a.replace(p, 2, s.source);
            args.push_back(a);
        }
        const RunResult r = pkdtool(s.site, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        if (args.back() == "-o") continue;
        // No output file is made, and one of the name stays as it was.
        for (const char* out : {"new.txt", "out.txt"}) {
            std::vector<std::string> with_out = args;
            with_out.insert(with_out.end(), {"-o", out});
            EXPECT_EQ(pkdtool(s.site, with_out).status, c.status);
        }
        EXPECT_FALSE(s.site.exists("new.txt"));
        EXPECT_EQ(s.site.read("out.txt"), "old\n");
    }
}

TEST(CompareOutput, ReplacesTheOutputWhole) {
    RunSite s({1, 2, 4, 5}, {}, {0.3f, 0.2f, 0.1f}, LINEAR);
    s.site.write("out.json", std::string(100000, 'x'));
    const RunResult r = pkdtool(
        s.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--json", "-o", "out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const RunResult same =
        pkdtool(s.site, {"compare", "RUN1.SPL", "--calc-dir", "results", "--json"});
    EXPECT_EQ(s.site.read("out.json"), same.out);
    std::string err;
    EXPECT_TRUE(pkdtool::parse_json(same.out, err)) << err;
    const std::vector<std::string> names = s.site.list();
    for (const std::string& n : names) EXPECT_EQ(n.find("out.json."), std::string::npos) << n;
}

}  // namespace
