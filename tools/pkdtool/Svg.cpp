#include "tools/pkdtool/Svg.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pkdtool {
namespace {

// Page and panel geometry in pixels.
constexpr int MARGIN = 12;
constexpr int HEADING = 34;
constexpr int PANEL_W = 440;
constexpr int LEFT = 70;   // y tick labels and the y label
constexpr int RIGHT = 16;  // room for the last x tick label
constexpr int TOP = 34;    // the title
constexpr int PLOT_H = 200;
constexpr int BELOW = 52;  // x tick labels and the x label, before the legend
constexpr int LEGEND_ROW = 16;
constexpr int PLOT_W = PANEL_W - LEFT - RIGHT;
constexpr int CLIP_PAD = 4;  // a dot on the frame stays whole
// Series of more points than this are drawn without a dot at each point: at about five
// pixels apart the dots would only thicken the line.
constexpr std::size_t MAX_DOTTED = PLOT_W / 5;

constexpr const char* DASHES[] = {"7 4", "2 3", "9 3 2 3", "4 4"};

const char* const STYLE =
    "<style>"
    "text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;font-size:12px;fill:#222}"
    ".heading{font-size:16px;font-weight:bold}"
    ".title{font-size:14px;font-weight:bold}"
    ".key{font-weight:bold}"
    ".nodraw{fill:#666}"
    ".area{fill:#fff}"
    ".box{fill:none;stroke:#444}"
    ".grid{fill:none;stroke:#e4e4e4}"
    ".tick{fill:none;stroke:#444}"
    ".line{fill:none;stroke-width:1.6;stroke-linejoin:round}"
    ".dots{fill:none;stroke-width:4.5;stroke-linecap:round}"
    ".flag{fill:#fff;stroke-width:1.6}"
    "</style>\n";

// "00" to "99", for writing two digits at a time.
constexpr auto DIGIT_PAIRS = [] {
    std::array<char, 200> d{};
    for (std::size_t i = 0; i < 100; ++i) {
        d[2 * i] = static_cast<char>('0' + i / 10);
        d[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return d;
}();

// The most bytes put_coord writes: "-10000000.5".
constexpr std::size_t COORD_MAX = 11;

// x rounded to the nearest whole number, halves away from zero (|x| below 2^31). The part
// after the point is taken off exactly, so no value just below a half is rounded up.
int32_t round_half_away(double x) {
    const auto whole = static_cast<int32_t>(x);  // toward zero
    const double rest = x - whole;
    return whole + (rest >= 0.5) - (rest <= -0.5);
}

// put_coord for any value: the digits from the right.
char* put_any_coord(char* p, double v) {
    v = std::isnan(v) ? 0 : std::clamp(v, -1e7, 1e7);
    const int32_t q = round_half_away(v * 10);
    if (q < 0) *p++ = '-';
    const uint32_t u = q < 0 ? 0U - static_cast<uint32_t>(q) : static_cast<uint32_t>(q);
    p = std::to_chars(p, p + COORD_MAX, u / 10).ptr;
    if (const uint32_t tenth = u % 10; tenth != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + tenth);
    }
    return p;
}

// A page coordinate with at most one decimal (a tenth of a pixel, rounded half away from
// zero), without a trailing zero, written at p, which has room for COORD_MAX bytes;
// returns the end. Beyond ten million pixels it is cut there.
//
// Nearly every coordinate of a page lies in 0 to 9999 pixels; those are written without a
// branch on their digits (which follow no pattern the processor could guess): the four
// digits of the whole pixels are put together in a register with their leading zeros,
// shifted past those and stored at once, and the decimal is written always and kept only
// when it is not zero.
char* put_coord(char* p, double v) {
    if (std::endian::native != std::endian::little || !(v >= 0 && v < 9999))
        return put_any_coord(p, v);
    const auto q = static_cast<uint32_t>(round_half_away(v * 10));
    const uint32_t whole = q / 10, tenth = q % 10;
    uint16_t high, low;  // the first two digits and the last two, the first in the low byte
    std::memcpy(&high, &DIGIT_PAIRS[std::size_t{2} * (whole / 100)], 2);
    std::memcpy(&low, &DIGIT_PAIRS[std::size_t{2} * (whole % 100)], 2);
    const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
    const uint32_t four = (high | static_cast<uint32_t>(low) << 16) >> (8 * (4 - digits));
    std::memcpy(p, &four, 4);
    p += digits;
    p[0] = '.';
    p[1] = static_cast<char>('0' + tenth);
    return p + (tenth != 0 ? 2 : 0);
}

void num(OutText& out, double v) {
    out.added(put_coord(out.room(COORD_MAX), v));
}

void num(OutText& out, int v) {
    char* p = out.room(11);
    out.added(std::to_chars(p, p + 11, v).ptr);
}

void xml_text(OutText& out, std::string_view s) {
    if (std::none_of(s.begin(), s.end(), [](char c) {
            return c == '&' || c == '<' || c == '>' || c == '"' ||
                   static_cast<unsigned char>(c) < 0x20;
        })) {
        out += s;
        return;
    }
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters have no place in XML 1.0 text.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
}

// Room for a tick label: the largest double has 309 digits.
using LabelBuffer = std::array<char, 400>;

// A tick label with dig decimals, made in buf; a value within rounding of zero is 0, never
// -0.
std::string_view tick_label(LabelBuffer& buf, double v, int dig, double step) {
    if (std::fabs(v) < step * 1e-6) v = 0;
    std::string_view s(
        buf.data(),
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, dig).ptr);
    if (s.find_first_not_of("-0.") == std::string_view::npos && s[0] == '-') s.remove_prefix(1);
    return s;
}

// As many decimals as the step needs, so that no two ticks share a label (the finest step
// of a double needs 324).
int decimals_of(double step) {
    return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 324);
}

double power_of_ten_down(int dig) {
    return std::pow(10.0, -dig);
}

struct Range {
    double lo, hi;
};

// A range that is no single point: widened around a value by one unit, or by a tenth
// of its size.
Range widened(Range r) {
    if (r.hi > r.lo) return r;
    const double d = r.lo == 0 ? 1 : std::fabs(r.lo) * 0.1;
    return {r.lo - d, r.hi + d};
}

// The layout of one panel: its frame on the page and its ranges.
struct Frame {
    double left, top;  // of the plot area
    Range x, y;
    double xstep, ystep;
    int xdig, ydig;
    double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * PLOT_W; }
    double py(double v) const { return top + PLOT_H - (v - y.lo) / (y.hi - y.lo) * PLOT_H; }
};

bool any_point(const Panel& p) {
    for (const Curve& c : p.curves)
        for (const auto& piece : c.pieces)
            if (!piece.empty()) return true;
    return false;
}

Range data_x(const Panel& p) {
    Range r{HUGE_VAL, -HUGE_VAL};
    for (const Curve& c : p.curves)
        for (const auto& piece : c.pieces)
            for (const XY& q : piece) r = {std::min(r.lo, q.x), std::max(r.hi, q.x)};
    return r;
}

Frame layout(const Panel& p, double left, double top) {
    Frame f{};
    f.left = left;
    f.top = top;
    const bool data = any_point(p);
    const Range dx = data ? data_x(p) : Range{0, 1};
    Range x{p.xmin.value_or(dx.lo), p.xmax.value_or(dx.hi)};
    if (!(x.hi > x.lo)) x = p.xmin && dx.hi > *p.xmin ? Range{*p.xmin, dx.hi} : dx;
    f.x = widened(x);
    // y from the points inside the x range (all points when none is), 0 included when
    // every value is positive.
    Range y{HUGE_VAL, -HUGE_VAL};
    for (int pass = 0; pass < 2 && !(y.lo <= y.hi); ++pass)
        for (const Curve& c : p.curves)
            for (const auto& piece : c.pieces)
                for (const XY& q : piece)
                    if (pass == 1 || (q.x >= f.x.lo && q.x <= f.x.hi))
                        y = {std::min(y.lo, q.y), std::max(y.hi, q.y)};
    if (!(y.lo <= y.hi)) y = {0, 1};
    if (y.lo > 0) y.lo = 0;
    y = widened(y);
    const double xmin_step = p.xdig ? power_of_ten_down(*p.xdig) : 0;
    const double ymin_step = p.ydig ? power_of_ten_down(*p.ydig) : 0;
    f.xstep = tick_step(f.x.lo, f.x.hi, 7, xmin_step);
    f.ystep = tick_step(y.lo, y.hi, 5, ymin_step);
    // The y frame ends at ticks.
    f.y = {std::floor(y.lo / f.ystep + 1e-9) * f.ystep, std::ceil(y.hi / f.ystep - 1e-9) * f.ystep};
    // Unless a tick beyond the data would be beyond the doubles.
    if (!std::isfinite(f.y.lo) || !std::isfinite(f.y.hi)) f.y = y;
    f.y = widened(f.y);
    f.xdig = p.xdig.value_or(decimals_of(f.xstep));
    f.ydig = p.ydig.value_or(decimals_of(f.ystep));
    return f;
}

int panel_height(int legend_rows) {
    return TOP + PLOT_H + BELOW + legend_rows * LEGEND_ROW + 8;
}

}  // namespace

class PanelWriter {
public:
    explicit PanelWriter(OutText& out) : o_(out) {}

    void panel(const Panel& p, int index, double x0, double y0) {
        const Frame f = layout(p, x0 + LEFT, y0 + TOP);
        o_ += "<g class=\"panel\" data-species=\"";
        xml_text(o_, p.species);
        o_ += "\">\n<text class=\"title\" x=\"";
        num(o_, x0 + LEFT);
        o_ += "\" y=\"";
        num(o_, y0 + 22);
        o_ += "\">";
        xml_text(o_, p.title);
        o_ += "</text>\n";
        frame(p, f, index);
        legend(p, f);
        o_ += "</g>\n";
    }

private:
    void attr(const char* name, double v) {
        o_ += ' ';
        o_ += name;
        o_ += "=\"";
        num(o_, v);
        o_ += '"';
    }

    void text(const char* cls, double x, double y, const char* anchor, std::string_view s) {
        o_ += "<text";
        if (cls) {
            o_ += " class=\"";
            o_ += cls;
            o_ += '"';
        }
        attr("x", x);
        attr("y", y);
        if (anchor) {
            o_ += " text-anchor=\"";
            o_ += anchor;
            o_ += '"';
        }
        o_ += '>';
        xml_text(o_, s);
        o_ += "</text>\n";
    }

    void frame(const Panel& p, const Frame& f, int index) {
        o_ += "<g class=\"frame\" data-x=\"";
        range_attr(f.x);
        o_ += "\" data-y=\"";
        range_attr(f.y);
        o_ += "\" data-box=\"";
        num(o_, f.left);
        o_ += ' ';
        num(o_, f.top);
        o_ += ' ';
        num(o_, PLOT_W);
        o_ += ' ';
        num(o_, PLOT_H);
        o_ += "\">\n<rect class=\"area\"";
        attr("x", f.left);
        attr("y", f.top);
        attr("width", PLOT_W);
        attr("height", PLOT_H);
        o_ += "/>\n";
        ticks(f);
        const double bottom = f.top + PLOT_H;
        text(nullptr, f.left + PLOT_W / 2.0, bottom + 36, "middle", p.xlabel);
        o_ += "<text";
        attr("x", f.left - 54);
        attr("y", f.top + PLOT_H / 2.0);
        o_ += " text-anchor=\"middle\" transform=\"rotate(-90 ";
        num(o_, f.left - 54);
        o_ += ' ';
        num(o_, f.top + PLOT_H / 2.0);
        o_ += ")\">";
        xml_text(o_, p.ylabel);
        o_ += "</text>\n";
        if (!any_point(p))
            text("nodraw", f.left + PLOT_W / 2.0, f.top + PLOT_H / 2.0, "middle",
                 "nothing to draw");
        // The series inside the plot area (and the dot on its edge).
        o_ += "<clipPath id=\"clip";
        num(o_, index);
        o_ += "\"><rect";
        attr("x", f.left - CLIP_PAD);
        attr("y", f.top - CLIP_PAD);
        attr("width", PLOT_W + 2 * CLIP_PAD);
        attr("height", PLOT_H + 2 * CLIP_PAD);
        o_ += "/></clipPath>\n<g clip-path=\"url(#clip";
        num(o_, index);
        o_ += ")\">\n";
        for (const Curve& c : p.curves)
            if (c.not_drawn.empty()) curve(c, f);
        o_ += "</g>\n</g>\n";
    }

    // Each end with 17 significant digits, as it reads back as the same double.
    void range_attr(Range r) {
        char buf[32];
        o_ += std::string_view(
            buf, std::to_chars(buf, buf + sizeof buf, r.lo, std::chars_format::general, 17).ptr);
        o_ += ' ';
        o_ += std::string_view(
            buf, std::to_chars(buf, buf + sizeof buf, r.hi, std::chars_format::general, 17).ptr);
    }

    void ticks(const Frame& f) {
        const double bottom = f.top + PLOT_H;
        xticks_.clear();
        yticks_.clear();
        for (double t = std::ceil(f.x.lo / f.xstep - 1e-9) * f.xstep; t <= f.x.hi + f.xstep * 1e-9;
             t += f.xstep)
            xticks_.push_back(t);
        for (double t = f.y.lo; t <= f.y.hi + f.ystep * 1e-9; t += f.ystep) yticks_.push_back(t);
        o_ += "<path class=\"grid\" d=\"";
        for (double t : xticks_) {
            move_to(f.px(t), f.top);
            o_ += 'V';
            num(o_, bottom);
        }
        for (double t : yticks_) {
            move_to(f.left, f.py(t));
            o_ += 'H';
            num(o_, f.left + PLOT_W);
        }
        o_ += "\"/>\n<rect class=\"box\"";
        attr("x", f.left);
        attr("y", f.top);
        attr("width", PLOT_W);
        attr("height", PLOT_H);
        o_ += "/>\n<path class=\"tick\" d=\"";
        for (double t : xticks_) {
            move_to(f.px(t), bottom);
            o_ += "v5";
        }
        for (double t : yticks_) {
            move_to(f.left, f.py(t));
            o_ += "h-5";
        }
        o_ += "\"/>\n";
        LabelBuffer buf;
        for (double t : xticks_)
            text(nullptr, f.px(t), bottom + 18, "middle", tick_label(buf, t, f.xdig, f.xstep));
        for (double t : yticks_)
            text(nullptr, f.left - 8, f.py(t) + 4, "end", tick_label(buf, t, f.ydig, f.ystep));
    }

    // CMD and the point's page coordinates: "Mx y", "Lx y".
    void point(char cmd, XY q, const Frame& f) {
        char* p = o_.room(2 * COORD_MAX + 2);
        *p++ = cmd;
        p = put_coord(p, f.px(q.x));
        *p++ = ' ';
        o_.added(put_coord(p, f.py(q.y)));
    }

    void colour(const Curve& c) {
        o_ += " stroke=\"";
        o_ += PALETTE[static_cast<unsigned>(c.colour) % PALETTE_SIZE];
        o_ += '"';
    }

    // "Mx y": a path's pen moved to a point of the page.
    void move_to(double x, double y) {
        o_ += 'M';
        num(o_, x);
        o_ += ' ';
        num(o_, y);
    }

    // A line's colour, and its dashes when it is a model series.
    void line_style(const Curve& c) {
        colour(c);
        if (!c.measured) {
            o_ += " stroke-dasharray=\"";
            o_ += DASHES[static_cast<unsigned>(c.dash) % std::size(DASHES)];
            o_ += '"';
        }
    }

    void curve(const Curve& c, const Frame& f) {
        o_ += "<path class=\"line\" data-key=\"";
        xml_text(o_, c.key);
        o_ += '"';
        line_style(c);
        o_ += " d=\"";
        std::size_t points = 0;
        bool lone = false;
        for (const auto& piece : c.pieces) {
            char cmd = 'M';
            for (const XY& q : piece) {
                point(cmd, q, f);
                cmd = 'L';
            }
            points += piece.size();
            lone |= piece.size() == 1;
        }
        o_ += "\"/>\n";
        // A dot at each measured point (a subpath of no length with round caps) where the
        // points lie far enough apart to be told apart; a point alone always has its dot.
        const bool every_dot = c.measured && points <= MAX_DOTTED;
        if (every_dot || lone) {
            o_ += "<path class=\"dots\"";
            colour(c);
            o_ += " d=\"";
            for (const auto& piece : c.pieces)
                if (every_dot || piece.size() == 1)
                    for (const XY& q : piece) {
                        point('M', q, f);
                        o_ += "h0";
                    }
            o_ += "\"/>\n";
        }
        if (c.flags.empty()) return;
        o_ += "<g class=\"flag\" data-key=\"";
        xml_text(o_, c.key);
        o_ += '"';
        colour(c);
        o_ += ">\n";
        for (const FlagMark& m : c.flags) {
            o_ += "<path d=\"M";
            num(o_, f.px(m.at.x));
            o_ += ' ';
            num(o_, f.py(m.at.y) - 6);
            o_ += "l6 6-6 6-6-6z\"><title>flag ";
            xml_text(o_, m.flag);
            o_ += ": ";
            num(o_, m.minutes);
            o_ += " min, ";
            csv_real(o_, m.value);
            o_ += "</title></path>\n";
        }
        o_ += "</g>\n";
    }

    void legend(const Panel& p, const Frame& f) {
        double y = f.top + PLOT_H + BELOW;
        for (const Curve& c : p.curves) {
            const double x = f.left - 40;
            if (c.not_drawn.empty()) {
                o_ += "<path class=\"line\"";
                line_style(c);
                o_ += " d=\"M";
                num(o_, x);
                o_ += ' ';
                num(o_, y - 4);
                o_ += "h28\"/>\n";
            }
            text("key", x + 34, y, nullptr, c.key);
            text(c.not_drawn.empty() ? nullptr : "nodraw", x + 50, y, nullptr,
                 c.not_drawn.empty() ? c.legend : c.legend + ": " + c.not_drawn);
            y += LEGEND_ROW;
        }
    }

    OutText& o_;
    std::vector<double> xticks_, yticks_;  // of the panel being written
};

double tick_step(double lo, double hi, int max_intervals, double min_step) {
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || max_intervals < 1)
        return std::max(1.0, min_step);
    // Ends so far apart that their distance is no double: a tenth of each has the same round
    // step, a tenth of it.
    if (!std::isfinite(hi - lo))
        return 10 * tick_step(lo / 10, hi / 10, max_intervals, min_step / 10);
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
    return std::max(step, min_step);
}

SvgPage::SvgPage(OutText& out, std::string_view title, const std::vector<int>& legend_rows)
    : out_(out),
      cols_(legend_rows.size() <= 1   ? 1
            : legend_rows.size() <= 4 ? 2
                                      : 3) {
    for (std::size_t i = 0; i < legend_rows.size(); ++i) {
        if (i % static_cast<std::size_t>(cols_) == 0) row_h_.push_back(0);
        row_h_.back() = std::max(row_h_.back(), panel_height(legend_rows[i]));
    }
    y_ = MARGIN + HEADING;
    int height = MARGIN + HEADING + MARGIN;
    for (int h : row_h_) height += h;
    const int width = 2 * MARGIN + cols_ * PANEL_W;
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    out_ += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
            "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\">\n";
    out_ += "<title>";
    xml_text(out_, title);
    out_ += "</title>\n";
    out_ += STYLE;
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    out_ += "<text class=\"heading\" x=\"" + std::to_string(MARGIN) + "\" y=\"" +
            std::to_string(MARGIN + 20) + "\">";
    xml_text(out_, title);
    out_ += "</text>\n";
}

SvgPage::~SvgPage() = default;

void SvgPage::add(const Panel& p) {
    if (next_ > 0 && next_ % cols_ == 0) y_ += row_h_[static_cast<std::size_t>(next_ / cols_ - 1)];
    if (!writer_) writer_ = std::make_unique<PanelWriter>(out_);
    writer_->panel(p, next_ + 1, MARGIN + (next_ % cols_) * PANEL_W, y_);
    ++next_;
}

void SvgPage::finish() {
    out_ += "</svg>\n";
}

}  // namespace pkdtool
