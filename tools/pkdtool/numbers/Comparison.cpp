/*
 * Turns measured and modelled values into time-ordered series, pairs them by linear interpolation
 * in time, and computes error statistics from the pairs. Series are built by measured_series() and
 * model_series(), which sort them as the interpolation needs, then matched by pairs() or
 * delta_pairs(). Statistics take one of two routes: figures() works on one set of pairs, while
 * pair_sums() reduces each set to sums that PairSums::add() merges and pooled_figures() evaluates,
 * so sets can be pooled without keeping their pairs.
 */
#include "tools/pkdtool/numbers/Comparison.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/text/Decimal.h"
#include "tools/pkdtool/text/ShortestFloat.h"

namespace pkdtool {

void sort_series(Series& s) {
    if (std::is_sorted(s.begin(), s.end(),
                       [](const TimedValue& a, const TimedValue& b) { return a.t < b.t; }))
        return;
    // Stable, so points with equal times keep their input order; value_at() then uses the first of
    // them.
    std::stable_sort(s.begin(), s.end(),
                     [](const TimedValue& a, const TimedValue& b) { return a.t < b.t; });
}

// Needs s in ascending time and never extrapolates: a time outside the series gives nullopt. With
// points (0, 10) and (60, 40), t = 20 gives 10 + 30 * 20/60 = 20.
std::optional<double> value_at(std::span<const TimedValue> s, double t) {
    if (s.empty() || t < s.front().t || t > s.back().t) return std::nullopt;
    const auto it = std::lower_bound(s.begin(), s.end(), t,
                                     [](const TimedValue& p, double x) { return p.t < x; });
    if (it->t == t) return it->v;
    const TimedValue& b = *it;
    // A previous point exists and is strictly earlier: t is past the front and lower_bound found
    // the first point not before t. The division below therefore cannot be by zero.
    const TimedValue& a = *(it - 1);
    return a.v + (b.v - a.v) * ((t - a.t) / (b.t - a.t));
}

// Goes through the shortest decimal that identifies the float instead of widening it, so a stored
// 0.1f becomes 0.1 and not 0.10000000149. The first attempt works on the magnitude and puts the
// sign back; otherwise the digits are printed and parsed.
double measured_value(float v) {
    uint64_t k = 0;
    int places = 0;
    double q = 0;
    if (short_float_decimal(std::fabs(v), k, places, q)) return std::signbit(v) ? -q : q;
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    double d = v;
    decimal_number(std::string_view(buf, static_cast<std::size_t>(end - buf)), d);
    return d;
}

Series measured_series(const pelk::RunRecord& run, int16_t c, std::span<const int16_t> minutes,
                       bool keep_flags) {
    Series s;
    // Bounded by both the points of the run and the times given; the run counts points from 1,
    // minutes from 0.
    const int n = std::min<int>(measured_points(run, c), static_cast<int>(minutes.size()));
    s.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int p = 1; p <= n; ++p) {
        const float v = run.CHVAL(p, c);
        if (is_missing(v) || !std::isfinite(v)) continue;
        // A flag of blanks alone counts as no flag.
        if (!keep_flags && !trimmed(run.CHFLAG(p, c).view()).empty()) continue;
        s.push_back(
            {static_cast<double>(minutes[static_cast<std::size_t>(p - 1)]), measured_value(v)});
    }
    sort_series(s);
    return s;
}

Series model_series(std::span<const double> minutes, std::span<const double> values) {
    Series s;
    const std::size_t n = std::min(minutes.size(), values.size());
    s.reserve(n);
    // Values beyond the shorter span are ignored. A NaN time must not get through, as it would
    // break the ordering that the sort relies on.
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(values[i]) && std::isfinite(minutes[i]))
            s.push_back({minutes[i], values[i]});
    sort_series(s);
    return s;
}

std::vector<Pair> pairs(std::span<const TimedValue> measured, std::span<const TimedValue> model) {
    std::vector<Pair> out;
    out.reserve(measured.size());
    if (model.empty()) return out;
    // Both in ascending time: the model's neighbours of each measured time only move on.
    std::size_t k = 0;  // the first model point at or after the time
    for (const TimedValue& p : measured) {
        // Besides ruling out extrapolation, this bounds the search: the forward loop stops at the
        // last model point at the latest, and k is above 0 whenever model[k - 1] is read.
        if (p.t < model.front().t || p.t > model.back().t) continue;
        while (k > 0 && model[k - 1].t >= p.t) --k;  // (a measured series out of order)
        while (model[k].t < p.t) ++k;
        const TimedValue& b = model[k];
        const double m =
            b.t == p.t ? b.v
                       : model[k - 1].v + (b.v - model[k - 1].v) *
                                              ((p.t - model[k - 1].t) / (b.t - model[k - 1].t));
        out.push_back({p.t, p.v, m});
    }
    return out;
}

// Pairs the change in o3 minus no since the first usable time, taking the other three series at
// the times of o3. If the measured difference goes from 20 - 100 = -80 to 90 - 10 = 80, the later
// pair holds 160 and the first holds 0.
std::vector<Pair> delta_pairs(std::span<const TimedValue> o3, std::span<const TimedValue> no,
                              std::span<const TimedValue> o3_model,
                              std::span<const TimedValue> no_model) {
    std::vector<Pair> out;
    out.reserve(o3.size());
    for (const TimedValue& p : o3) {
        const std::optional<double> n = value_at(no, p.t);
        const std::optional<double> om = value_at(o3_model, p.t);
        const std::optional<double> nm = value_at(no_model, p.t);
        if (n && om && nm) out.push_back({p.t, p.v - *n, *om - *nm});
    }
    if (out.empty()) return out;
    // A copy, because the loop overwrites the first pair with zeros before it reaches the others.
    const Pair at0 = out.front();
    for (Pair& p : out) {
        p.measured -= at0.measured;
        p.model -= at0.model;
    }
    return out;
}

// For measured 10, 20 and model 12, 16 the differences are 2 and -4: mb is -1, nmb -2/30 or about
// -6.7 %, nme 6/30 or 20 %, and rmse sqrt(20/2), about 3.16.
Figures figures(std::span<const Pair> pairs) {
    Figures f;
    f.n = pairs.size();
    if (pairs.empty()) return f;
    double so = 0, sm = 0, sd = 0, sa = 0, s2 = 0;
    const Pair* last = &pairs.front();
    bool o_varies = false, m_varies = false;
    for (const Pair& p : pairs) {
        const double d = p.model - p.measured;
        so += p.measured;
        sm += p.model;
        sd += d;
        sa += std::fabs(d);
        s2 += d * d;
        // Chosen by time and not by position, so unsorted pairs work; of equal times the later one
        // wins.
        if (p.t >= last->t) last = &p;
        o_varies |= p.measured != pairs.front().measured;
        m_varies |= p.model != pairs.front().model;
    }
    const auto n = static_cast<double>(f.n);
    f.mean_measured = so / n;
    f.mean_model = sm / n;
    f.mb = sd / n;
    if (so != 0) {
        f.nmb = sd / so * 100;
        f.nme = sa / so * 100;
    }
    f.rmse = std::sqrt(s2 / n);
    // Exact comparison detects a constant series, whose rounded mean could otherwise leave a tiny
    // nonzero spread and a meaningless r.
    if (f.n >= 3 && o_varies && m_varies) {
        double sxy = 0, sxx = 0, syy = 0;
        for (const Pair& p : pairs) {
            const double x = p.measured - f.mean_measured;
            const double y = p.model - f.mean_model;
            sxy += x * y;
            sxx += x * x;
            syy += y * y;
        }
        if (sxx > 0 && syy > 0) f.r = sxy / std::sqrt(sxx * syy);
    }
    f.last_t = last->t;
    f.last_measured = last->measured;
    f.last_model = last->model;
    f.last_difference = last->model - last->measured;
    return f;
}

PairSums pair_sums(std::span<const Pair> pairs) {
    PairSums s;
    s.n = pairs.size();
    if (pairs.empty()) return s;
    s.first_measured = pairs.front().measured;
    s.first_model = pairs.front().model;
    for (const Pair& p : pairs) {
        const double d = p.model - p.measured;
        s.so += p.measured;
        s.sm += p.model;
        s.sd += d;
        s.sa += std::fabs(d);
        s.s2 += d * d;
        s.max_measured = std::max(s.max_measured, p.measured);
        s.max_model = std::max(s.max_model, p.model);
        s.o_varies |= p.measured != s.first_measured;
        s.m_varies |= p.model != s.first_model;
    }
    const auto n = static_cast<double>(s.n);
    const double mo = s.so / n, mm = s.sm / n;
    // A second pass, since the deviations need the means of the whole set.
    for (const Pair& p : pairs) {
        const double x = p.measured - mo;
        const double y = p.model - mm;
        s.co_om += x * y;
        s.co_oo += x * x;
        s.co_mm += y * y;
    }
    return s;
}

void PairSums::add(const PairSums& b) {
    if (b.n == 0) return;
    if (n == 0) {
        *this = b;
        return;
    }
    const auto na = static_cast<double>(n), nb = static_cast<double>(b.n);
    // The co_ sums are about each set's own mean, so merging adds a term for the distance between
    // the means. For {1, 3} and {5, 7}, dx is 4 and w is 1, giving 2 + 2 + 16 = 20, the same as
    // for all four together. This must use n, so and sm before they are increased below.
    const double dx = b.so / nb - so / na;
    const double dy = b.sm / nb - sm / na;
    const double w = na * nb / (na + nb);
    co_oo += b.co_oo + dx * dx * w;
    co_mm += b.co_mm + dy * dy * w;
    co_om += b.co_om + dx * dy * w;
    // Two sets that are each constant still vary together when their constants differ, which
    // comparing the first values reveals.
    o_varies |= b.o_varies || b.first_measured != first_measured;
    m_varies |= b.m_varies || b.first_model != first_model;
    n += b.n;
    so += b.so;
    sm += b.sm;
    sd += b.sd;
    sa += b.sa;
    s2 += b.s2;
    max_measured = std::max(max_measured, b.max_measured);
    max_model = std::max(max_model, b.max_model);
}

PooledFigures pooled_figures(const PairSums& s) {
    PooledFigures f;
    f.n = s.n;
    if (s.n == 0) return f;
    const auto n = static_cast<double>(s.n);
    f.mean_measured = s.so / n;
    f.mean_model = s.sm / n;
    f.mb = s.sd / n;
    if (s.so != 0) {
        f.nmb = s.sd / s.so * 100;
        f.nme = s.sa / s.so * 100;
    }
    f.rmse = std::sqrt(s.s2 / n);
    if (s.n >= 3 && s.o_varies && s.m_varies && s.co_oo > 0 && s.co_mm > 0)
        f.r = s.co_om / std::sqrt(s.co_oo * s.co_mm);
    f.max_measured = s.max_measured;
    f.max_model = s.max_model;
    // Compares the two maxima, which may come from different pairs or different sets.
    f.peak = error_percent(s.max_model, s.max_measured);
    return f;
}

double error_percent(double model, double measured) {
    // NAN marks a percentage that has no meaning, as with a zero measured value.
    if (measured == 0 || !std::isfinite(measured) || !std::isfinite(model)) return NAN;
    return (model - measured) / measured * 100;
}

std::vector<Pair> whole_hours(std::span<const Pair> pairs) {
    std::vector<Pair> out;
    if (pairs.empty()) return out;
    Series o, m;
    o.reserve(pairs.size());
    m.reserve(pairs.size());
    for (const Pair& p : pairs) {
        o.push_back({p.t, p.measured});
        m.push_back({p.t, p.model});
    }
    sort_series(o);
    sort_series(m);
    // Starts at the first multiple of 60 not before the first pair: 61 leads to 120. Pairs at 50
    // and 70 with measured 10 and 30 give 20 at 60.
    for (double h = std::ceil(o.front().t / 60) * 60; h <= o.back().t; h += 60) {
        if (h <= 0) continue;  // the start of the run is no hour of it
        const std::optional<double> a = value_at(o, h), b = value_at(m, h);
        if (a && b) out.push_back({h, *a, *b});
    }
    return out;
}

}  // namespace pkdtool
