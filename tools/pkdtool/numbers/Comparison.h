// Model against measurement in numbers: the pairs of a measured series and a model series, and
// the figures a modeller quotes of them.
//
// A pair is a usable measured point (not missing, finite, not flagged unless flags are kept)
// at a time t inside the model series' first and last time; its model value is linear between
// the two neighbouring model points, and a measured point outside the model's times is no pair
// (nothing is extrapolated). Of n pairs (measured o, model m), in double precision:
//   MB   = Σ(m − o) / n
//   NMB  = Σ(m − o) / Σo × 100 %      NME = Σ|m − o| / Σo × 100 %   (none when Σo is 0)
//   RMSE = sqrt(Σ(m − o)² / n)
//   r    = Σ(o − ō)(m − m̄) / sqrt(Σ(o − ō)² Σ(m − m̄)²)   (n ≥ 3 and neither side constant)
// and the values of the last pair in time.
//
// Δ(O3 − NO), the figure of merit of chamber mechanism evaluation, is paired at the ozone
// series' times: at each, the nitric oxide series is taken linear between its points, and
// D(t) = (O3 − NO)(t) − (O3 − NO)(t₀) measured and modelled, where t₀ is the first of these
// times at which the measured and the modelled O3 and NO are all known.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "PELKSUBS/RunRecord.h"

namespace pkdtool {

struct TimedValue {
    double t = 0;  // minutes since the run start
    double v = 0;
};

// A series in ascending time (of equal times, the first given first), each value finite.
using Series = std::vector<TimedValue>;

// Puts the points in ascending time, equal times in the order given.
void sort_series(Series& s);

// The value of a sorted series at t: linear between its neighbouring points; none before its
// first or after its last point.
std::optional<double> value_at(std::span<const TimedValue> s, double t);

// A 4-byte measured value as the decimal number its shortest text stands for (0.031f is
// 0.031), the number that export writes and that a reader of it computes with.
double measured_value(float v);

// The usable measured points of channel c: points 1 to the measured count whose value is not
// missing and finite and whose flag is blank (any flag when keep_flags), at the minutes of
// the channel's time set (minutes[p - 1] for point p); sorted.
Series measured_series(const pelk::RunRecord& run, int16_t c, std::span<const int16_t> minutes,
                       bool keep_flags);

// The points of one column of model results: the rows whose value is finite; sorted.
Series model_series(std::span<const double> minutes, std::span<const double> values);

struct Pair {
    double t = 0;
    double measured = 0;
    double model = 0;
};

// Each measured point with a model value, in the order of the measured series.
std::vector<Pair> pairs(std::span<const TimedValue> measured, std::span<const TimedValue> model);

// The pairs of Δ(O3 − NO): at each O3 time where the measured NO and both model values are
// known; each side less its value at the first of them.
std::vector<Pair> delta_pairs(std::span<const TimedValue> o3, std::span<const TimedValue> no,
                              std::span<const TimedValue> o3_model,
                              std::span<const TimedValue> no_model);

// NaN stands for a figure that has no value.
struct Figures {
    std::size_t n = 0;
    double mean_measured = NAN, mean_model = NAN;
    double mb = NAN, nmb = NAN, nme = NAN, rmse = NAN, r = NAN;
    double last_t = NAN, last_measured = NAN, last_model = NAN, last_difference = NAN;
};

Figures figures(std::span<const Pair> pairs);

// The pairs of many rows (runs, sides) put together without being held: the sums the figures
// come from, added row by row. Σo, Σm, Σ(m − o), Σ|m − o| and Σ(m − o)² are added as they
// come, so that the pooled MB, NMB, NME and RMSE are those of all the pairs in one set. The
// co-moments Σ(o − ō)², Σ(m − m̄)², Σ(o − ō)(m − m̄) of a row are worked out about its own
// means as figures works them out, and those of two sets are put together by the pairwise
// update (with δ the difference of the two sets' means and a, b their counts, each
// co-moment gains δ₁δ₂·ab/(a + b)), so that r keeps its digits where Σom − n·ō·m̄ would
// cancel them. The largest measured and the largest modelled value are taken apart: the peak
// accuracy is unpaired, the two may be of different pairs and runs.
struct PairSums {
    std::size_t n = 0;
    double so = 0, sm = 0, sd = 0, sa = 0, s2 = 0;
    double co_oo = 0, co_mm = 0, co_om = 0;
    double max_measured = -std::numeric_limits<double>::infinity();
    double max_model = -std::numeric_limits<double>::infinity();
    // Whether the measured and the modelled values vary; the first of each when they do not.
    bool o_varies = false, m_varies = false;
    double first_measured = 0, first_model = 0;

    void add(const PairSums& b);
};

PairSums pair_sums(std::span<const Pair> pairs);

// The figures of pooled pairs: those of Figures (r for n ≥ 3 and neither side constant),
// and the unpaired peak accuracy (max m − max o) / max o × 100 % (none when max o is 0).
struct PooledFigures {
    std::size_t n = 0;
    double mean_measured = NAN, mean_model = NAN;
    double mb = NAN, nmb = NAN, nme = NAN, rmse = NAN, r = NAN;
    double max_measured = NAN, max_model = NAN, peak = NAN;
};

PooledFigures pooled_figures(const PairSums& s);

// (model − measured) / measured × 100 %, the error of a value as a share of the measured
// one; none when the measured value is 0.
double error_percent(double model, double measured);

// The pairs at the whole hours of the run (t = 60, 120, ... minutes) from the first to the
// last pair's time: each side linear between the two neighbouring pairs. For Δ(O3 − NO),
// whose pairs lie at the ozone series' times.
std::vector<Pair> whole_hours(std::span<const Pair> pairs);

}  // namespace pkdtool
