// The tick steps of pkdtool's pictures, in-process: over ranges from 1e-9 to 1e9, negative,
// straddling zero and far from it, the step is round (1, 2 or 5 times a power of ten), the
// finest that gives at most the intervals asked for, and its ticks are distinct and cover the
// range; drawn on a page, the tick labels of every panel, constant data included, are
// distinct numbers inside the frame, which holds the data.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tools/pkdtool/figure/PanelGeometry.h"
#include "tools/pkdtool/figure/Svg.h"

namespace {

// m of step = m * 10^k when m is 1, 2 or 5; 0 otherwise.
int round_mantissa(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 0;
    const double k = std::floor(std::log10(step) + 1e-12);
    const double m = step / std::pow(10.0, k);
    for (int r : {1, 2, 5, 10})
        if (std::fabs(m - r) < 1e-9 * r) return r == 10 ? 1 : r;
    return 0;
}

// The next round step below step.
double finer(double step) {
    const int m = round_mantissa(step);
    return m == 1 ? step / 2 : m == 2 ? step / 2 : step * 2 / 5;
}

// Ticks at the multiples of step, k * step, from the one at or below lo to the one at or
// above hi.
std::vector<double> frame_ticks(double lo, double hi, double step) {
    std::vector<double> t;
    const double first = std::floor(lo / step), last = std::ceil(hi / step);
    for (double k = first; k <= last && t.size() < 1000; ++k) t.push_back(k * step);
    return t;
}

TEST(TickStep, RoundFinestAndCoveringOverEveryScale) {
    std::vector<double> spans;
    for (int e = -9; e <= 9; ++e)
        for (double m : {1.0, 1.5, 2.0, 3.0, 4.99, 7.0}) spans.push_back(m * std::pow(10.0, e));
    int cases = 0;
    for (const double span : spans)
        for (const double offset : {0.0, -1.0, -0.5, -0.01, 3.0, -1000.0})
            for (const int n : {5, 7}) {
                const double lo = offset * span, hi = lo + span;
                SCOPED_TRACE("lo " + std::to_string(lo) + " hi " + std::to_string(hi) +
                             " intervals " + std::to_string(n) + " span " + std::to_string(span));
                const double step = pkdtool::tick_step(lo, hi, n);
                ++cases;
                ASSERT_NE(round_mantissa(step), 0) << step;
                const double w = hi - lo;  // the span as the doubles hold it
                EXPECT_LE(w / step, n * (1 + 1e-9)) << step;
                EXPECT_GT(w / finer(step), n * (1 - 1e-9)) << step << " is not the finest";
                const std::vector<double> t = frame_ticks(lo, hi, step);
                EXPECT_LE(t.front(), lo + step * 1e-9);
                EXPECT_GE(t.back(), hi - step * 1e-9);
                EXPECT_GE(t.size(), 3u);
                EXPECT_LE(t.size(), static_cast<std::size_t>(n) + 3);
                for (std::size_t i = 1; i < t.size(); ++i) EXPECT_LT(t[i - 1], t[i]);
            }
    EXPECT_EQ(cases, 19 * 6 * 6 * 2);
}

// A range that is a single point, or none, or wider than a double can hold, still has a
// round step.
TEST(TickStep, RangesOfNoSizeOrBeyondTheDoubles) {
    struct Case {
        double lo, hi;
        int n;
    };
    const Case cases[] = {
        {3, 3, 5},
        {-2e-9, -2e-9, 5},
        {1e9, 1e9, 7},
        {0, 0, 5},
        {1, 0, 5},
        {-1e308, 1e308, 5},
        {1e9, 1000000000.0000001, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
        const double step = pkdtool::tick_step(c.lo, c.hi, c.n);
        EXPECT_TRUE(std::isfinite(step)) << step;
        EXPECT_NE(round_mantissa(step), 0) << step;
        // A tick one step on from either end is another double.
        EXPECT_NE(c.lo + step, c.lo);
        EXPECT_NE(c.hi + step, c.hi);
    }
}

// ---- ticks as drawn ----------------------------------------------------------------------

struct Axis {
    double lo = 0, hi = 0;            // the frame's range
    std::vector<std::string> labels;  // the tick labels, in order
    double scale = 1;                 // the power of ten the axis label names, if any
};
struct Drawn {
    Axis x, y;
};

double number(const std::string& s) {
    double v = NAN;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() ? v : NAN;
}

std::string attribute(const std::string& tag, const std::string& name) {
    const std::size_t a = tag.find(" " + name + "=\"");
    if (a == std::string::npos) return "";
    const std::size_t b = a + name.size() + 3;
    return tag.substr(b, tag.find('"', b) - b);
}

// The power of ten an axis label ends with ("... × 10⁻⁵"), as a factor; 1 when it names none.
double scale_of(const std::string& label) {
    const std::size_t at = label.rfind("× 10");
    if (at == std::string::npos) return 1;
    static const std::string DIGITS[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string rest = label.substr(at + std::string("× 10").size());
    int sign = 1, power = 0;
    if (rest.rfind("⁻", 0) == 0) {
        sign = -1;
        rest.erase(0, std::string("⁻").size());
    }
    while (!rest.empty()) {
        int d = 0;
        while (d < 10 && rest.rfind(DIGITS[d], 0) != 0) ++d;
        if (d == 10) break;
        power = power * 10 + d;
        rest.erase(0, DIGITS[d].size());
    }
    return std::pow(10.0, sign * power);
}

// The frame of the one panel, and its tick labels (the texts of classes xtick and ytick),
// with the power of ten each axis label names.
Drawn draw(const pkdtool::Panel& p) {
    pkdtool::OutputBuffer out;
    pkdtool::SvgPage page(out, "ticks", {1});
    page.add(p);
    page.finish();
    const std::string svg(out.view());
    Drawn d;
    const std::size_t g = svg.find("<g class=\"frame\"");
    if (g == std::string::npos) {
        ADD_FAILURE() << "no frame";
        return d;
    }
    const std::string frame = svg.substr(g, svg.find('>', g) - g);
    const std::string xr = attribute(frame, "data-x"), yr = attribute(frame, "data-y");
    d.x = {number(xr.substr(0, xr.find(' '))), number(xr.substr(xr.find(' ') + 1)), {}};
    d.y = {number(yr.substr(0, yr.find(' '))), number(yr.substr(yr.find(' ') + 1)), {}};
    const std::size_t end = svg.find("<clipPath", g);
    for (std::size_t t = svg.find("<text", g); t < end; t = svg.find("<text", t + 1)) {
        const std::size_t close = svg.find('>', t);
        const std::string tag = svg.substr(t, close - t);
        const std::string text = svg.substr(close + 1, svg.find("</text>", close) - close - 1);
        const std::string cls = attribute(tag, "class");
        if (cls == "ytick") d.y.labels.push_back(text);
        if (cls == "xtick") d.x.labels.push_back(text);
        if (cls == "ylabel") d.y.scale = scale_of(text);
        if (cls == "xlabel") d.x.scale = scale_of(text);
    }
    return d;
}

void expect_axis(const Axis& a, double data_lo, double data_hi, std::size_t least_labels,
                 const char* which) {
    SCOPED_TRACE(which);
    EXPECT_LE(a.lo, data_lo);
    EXPECT_GE(a.hi, data_hi);
    EXPECT_LT(a.lo, a.hi);
    EXPECT_GE(a.labels.size(), least_labels);
    EXPECT_LE(a.labels.size(), 9u);
    std::set<std::string> seen;
    double before = -HUGE_VAL;
    for (const std::string& l : a.labels) {
        EXPECT_TRUE(seen.insert(l).second) << "label " << l << " twice";
        const double v = number(l) * a.scale;
        ASSERT_FALSE(std::isnan(v)) << l;
        EXPECT_GT(v, before) << l;
        before = v;
        // Within rounding of the label, inside the frame.
        const double slack = (a.hi - a.lo) * 1e-6;
        EXPECT_GE(v, a.lo - slack) << l;
        EXPECT_LE(v, a.hi + slack) << l;
    }
}

TEST(TickLabels, DistinctNumbersInsideAFrameThatHoldsTheData) {
    struct Case {
        const char* name;
        std::vector<pkdtool::XY> points;
        std::optional<double> xmin, xmax;
        std::size_t x_labels = 2;  // the least number of x tick labels
    };
    const Case cases[] = {
        {"minutes and ppm", {{0, 0.01}, {60, 0.05}, {420, 0.12}}, {}, {}},
        {"values of 1e-9", {{0, 1e-9}, {10, 3e-9}, {20, 2e-9}}, {}, {}},
        {"values of 1e-12", {{0, 1e-12}, {10, 3e-12}}, {}, {}},
        {"values of 1e9", {{0, 1e9}, {10, 3e9}}, {}, {}},
        {"a span of 1e-9 near 1", {{0, 1}, {10, 1 + 1e-9}}, {}, {}},
        {"negative values", {{0, -5}, {10, -0.5}, {20, -3}}, {}, {}},
        {"negative and tiny", {{0, -3e-9}, {10, -1e-9}}, {}, {}},
        {"straddling zero", {{0, -2.5}, {10, 7.5}}, {}, {}},
        {"constant", {{0, 3}, {10, 3}, {20, 3}}, {}, {}},
        {"constant zero", {{0, 0}, {10, 0}}, {}, {}},
        {"constant negative", {{0, -7e5}, {10, -7e5}}, {}, {}},
        {"constant tiny", {{0, 2e-9}, {10, 2e-9}}, {}, {}},
        {"constant huge", {{0, -1e9}, {10, -1e9}}, {}, {}},
        {"one point", {{5, 0.3}}, {}, {}},
        {"minutes of 1e-9", {{0, 1}, {1e-9, 2}}, {}, {}},
        {"minutes of 1e9", {{0, 1}, {1e9, 2}}, {}, {}},
        {"negative minutes", {{-120, 1}, {-30, 2}}, {}, {}},
        {"an x range given", {{0, 1}, {100, 2}}, 10.0, 20.0},
        {"an x range given far out", {{0, 1}, {100, 2}}, 1e9, 1e9 + 1e-3},
        {"an x range of the least size", {{0, 1}, {100, 2}}, 1e9, std::nextafter(1e9, 2e9), 1},
        {"an x range of no double's span", {{0, 1}, {100, 2}}, -1e308, 1e308},
        {"y values of no double's span", {{0, -1.5e308}, {10, 1.7e308}}, {}, {}},
        // A tick one step past the largest double is none: the ticks end below it.
        {"an x range to the largest double", {{0, 1}, {100, 2}}, 0.0, DBL_MAX},
        {"an x range of the largest doubles", {{0, 1}, {100, 2}}, -DBL_MAX, DBL_MAX},
        {"y values to the largest double", {{0, 0}, {10, DBL_MAX}}, {}, {}},
        {"y values of the largest doubles", {{0, -DBL_MAX}, {10, DBL_MAX}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pkdtool::Panel p;
        p.species = "X";
        p.xlabel = "minutes";
        p.ylabel = "ppm";
        p.xmin = c.xmin;
        p.xmax = c.xmax;
        pkdtool::Curve k;
        k.key = "A";
        k.pieces.push_back(c.points);
        p.curves.push_back(k);
        const Drawn d = draw(p);
        double ylo = HUGE_VAL, yhi = -HUGE_VAL, xlo = HUGE_VAL, xhi = -HUGE_VAL;
        for (const pkdtool::XY& q : c.points) {
            ylo = std::min(ylo, q.y), yhi = std::max(yhi, q.y);
            xlo = std::min(xlo, q.x), xhi = std::max(xhi, q.x);
        }
        expect_axis(d.y, ylo, yhi, 2, "y");
        expect_axis(d.x, c.xmin.value_or(xlo), c.xmax.value_or(xhi), c.x_labels, "x");
    }
}

}  // namespace
