#include "tools/pkdtool/figure/PanelGeometry.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "tools/pkdtool/figure/TextWidths.h"

namespace pkdtool {
namespace {

// The most decimals a tick label has before the axis is scaled by a power of ten, and the
// largest tick it shows as it is.
constexpr int MAX_PLAIN_DECIMALS = 6;
constexpr double MAX_PLAIN = 1e6;
// The most decimals a scaled label is given.
constexpr int MAX_DECIMALS = 15;

// A range that is no single point: widened around a value by one unit, or by a tenth
// of its size.
Range widened(Range r) {
    if (r.hi > r.lo) return r;
    const double d = r.lo == 0 ? 1 : std::fabs(r.lo) * 0.1;
    return {r.lo - d, r.hi + d};
}

int decimals_of(double step) {
    return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, MAX_DECIMALS);
}

// v with dig decimals; a value within rounding of zero is 0, never -0.
std::string fixed(double v, int dig, double step) {
    if (std::fabs(v) < step * 1e-6) v = 0;
    std::array<char, 400> buf;  // the largest double has 309 digits
    std::string s(
        buf.data(),
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, dig).ptr);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
    return s;
}

// The labels of the ticks divided by 10^power, with the fewest decimals from dig on that
// tells every two apart (at most max_dig); false when even those do not.
bool labels_with(Axis& a, int power, int dig, int max_dig) {
    const double scale = std::pow(10.0, power);
    for (; dig <= max_dig; ++dig) {
        a.labels.clear();
        for (double t : a.ticks) a.labels.push_back(fixed(t / scale, dig, a.step / scale));
        bool distinct = true;
        for (std::size_t i = 1; i < a.labels.size() && distinct; ++i)
            distinct = a.labels[i] != a.labels[i - 1];
        if (distinct) return true;
    }
    return false;
}

Range data_x(const Panel& p) {
    Range r{HUGE_VAL, -HUGE_VAL};
    auto take = [&](XY q) { r = {std::min(r.lo, q.x), std::max(r.hi, q.x)}; };
    for (const Curve& c : p.curves) {
        if (!c.not_drawn.empty()) continue;
        for (const auto& piece : c.pieces)
            for (const XY& q : piece) take(q);
        for (const FlagMark& m : c.flags) take(m.at);
    }
    return r;
}

// The values of the points inside the x range, or of all points when none is.
Range data_y(const Panel& p, Range x) {
    Range y{HUGE_VAL, -HUGE_VAL};
    for (int pass = 0; pass < 2 && !(y.lo <= y.hi); ++pass) {
        auto take = [&](XY q) {
            if (pass == 1 || (q.x >= x.lo && q.x <= x.hi))
                y = {std::min(y.lo, q.y), std::max(y.hi, q.y)};
        };
        for (const Curve& c : p.curves) {
            if (!c.not_drawn.empty()) continue;
            for (const auto& piece : c.pieces)
                for (const XY& q : piece) take(q);
            for (const FlagMark& m : c.flags) take(m.at);
        }
    }
    return y;
}

// The ticks step apart from first up to hi (within rounding), of a step tick_step gave for at
// most max_intervals. The distance to hi is compared rather than hi with some slack added, which
// at the largest doubles is infinite; and the count stays within what that step allows, so no
// range at the doubles' ends makes a tick loop of its own.
std::vector<double> ticks_from(double first, double hi, double step, int max_intervals) {
    std::vector<double> ticks;
    for (double t = first; std::isfinite(t) && t - hi <= step * 1e-9; t += step) {
        ticks.push_back(t);
        if (ticks.size() > static_cast<std::size_t>(max_intervals) + 2) break;
    }
    return ticks;
}

}  // namespace

bool any_point(const Panel& p) {
    for (const Curve& c : p.curves) {
        if (!c.not_drawn.empty()) continue;
        if (!c.flags.empty()) return true;
        for (const auto& piece : c.pieces)
            if (!piece.empty()) return true;
    }
    return false;
}

std::string axis_title(std::string_view label, int power) {
    std::string s(label);
    if (power == 0) return s;
    static const char* const SUPERSCRIPT[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    if (!s.empty()) s += ' ';
    s += "× 10";
    if (power < 0) s += "⁻";
    for (char d : std::to_string(std::abs(power))) s += SUPERSCRIPT[d - '0'];
    return s;
}

void label_ticks(Axis& a, std::optional<int> least) {
    double largest = 0;
    for (double t : a.ticks) largest = std::max(largest, std::fabs(t));
    const int first = least ? std::clamp(*least, 0, MAX_PLAIN_DECIMALS) : decimals_of(a.step);
    a.power = 0;
    if (largest > MAX_PLAIN || !labels_with(a, 0, first, MAX_PLAIN_DECIMALS)) {
        a.power = largest > 0 ? static_cast<int>(std::floor(std::log10(largest) + 1e-9)) : 0;
        labels_with(a, a.power, decimals_of(a.step / std::pow(10.0, a.power)), MAX_DECIMALS);
    }
    a.widest = 0;
    for (const std::string& l : a.labels) a.widest = std::max(a.widest, text_width(l));
}

PanelGeometry panel_geometry(const Panel& p, double x0, double y0) {
    PanelGeometry f{};
    f.top = y0 + TOP;
    const bool data = any_point(p);
    const Range dx = data ? data_x(p) : Range{0, 1};
    Range x{p.xmin.value_or(dx.lo), p.xmax.value_or(dx.hi)};
    if (!(x.hi > x.lo)) x = p.xmin && dx.hi > *p.xmin ? Range{*p.xmin, dx.hi} : dx;
    f.x.range = widened(x);
    Range y = data ? data_y(p, f.x.range) : Range{0, 1};
    if (!p.concentration) {
        // Values of their own unit (295 to 300 K): the range of the values and a margin of
        // a twentieth of it on each side.
        y = widened(y);
        const double margin = (y.hi - y.lo) / 20;
        y = {y.lo - margin, y.hi + margin};
    } else if (y.lo == y.hi) {
        // One value: padded, 0 taken in below a positive value.
        y = widened(y);
        if (y.lo > 0) y.lo = 0;
    } else if (y.lo > 0 || (y.lo < 0 && y.hi > 0 && -y.lo <= 0.01 * y.hi - 0.01 * y.lo)) {
        y.lo = 0;
    }
    f.x.step = tick_step(f.x.range.lo, f.x.range.hi, 7);
    f.y.step = tick_step(y.lo, y.hi, 5);
    f.y.range = {std::floor(y.lo / f.y.step + 1e-9) * f.y.step,
                 std::ceil(y.hi / f.y.step - 1e-9) * f.y.step};
    // Unless a tick beyond the data would be beyond the doubles.
    if (!std::isfinite(f.y.range.lo) || !std::isfinite(f.y.range.hi)) f.y.range = y;
    f.y.range = widened(f.y.range);
    f.x.ticks =
        ticks_from(std::ceil(f.x.range.lo / f.x.step - 1e-9) * f.x.step, f.x.range.hi, f.x.step, 7);
    f.y.ticks =
        ticks_from(std::ceil(f.y.range.lo / f.y.step - 1e-9) * f.y.step, f.y.range.hi, f.y.step, 5);
    label_ticks(f.x, p.xdig);
    label_ticks(f.y, p.ydig);
    // The y labels end TICK_GAP before the frame, and the rotated y label (its descent
    // about 3 pixels) stays 6 pixels clear of them.
    const double left =
        std::max<double>(MIN_LEFT, std::ceil(YLABEL_X + 3 + 6 + f.y.widest) + TICK_GAP);
    f.left = x0 + left;
    f.width = p.width - left - RIGHT;
    return f;
}

double tick_step(double lo, double hi, int max_intervals) {
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || max_intervals < 1) return 1;
    // Ends so far apart that their distance is no double: a tenth of each has the same round
    // step, a tenth of it.
    if (!std::isfinite(hi - lo)) return 10 * tick_step(lo / 10, hi / 10, max_intervals);
    // A step finer than the doubles at the range's size could tell ticks apart is not taken:
    // a span below 1e-13 of its ends is ticked as that much.
    const double span = std::max({hi - lo, std::fabs(lo) * 1e-13 * max_intervals,
                                  std::fabs(hi) * 1e-13 * max_intervals, DBL_MIN});
    double step = std::pow(10.0, std::floor(std::log10(span / max_intervals)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * m) <= max_intervals + 1e-9) {
            step *= m;
            break;
        }
    return step;
}

}  // namespace pkdtool
