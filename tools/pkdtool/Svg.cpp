#include "tools/pkdtool/Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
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

// A page coordinate with at most one decimal (a tenth of a pixel), without a trailing zero.
template <class Out>
void num(Out& out, double v) {
    v = std::clamp(v, -1e7, 1e7);
    const long long q = static_cast<long long>(v * 10 + (v < 0 ? -0.5 : 0.5));
    unsigned long long u =
        q < 0 ? 0ULL - static_cast<unsigned long long>(q) : static_cast<unsigned long long>(q);
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    const unsigned f = static_cast<unsigned>(u % 10);
    u /= 10;
    if (f != 0) {
        *--p = static_cast<char>('0' + f);
        *--p = '.';
    }
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (q < 0) *--p = '-';
    out += std::string_view(p, static_cast<std::size_t>(end - p));
}

template <class Out>
void num(Out& out, int v) {
    char buf[16];
    out += std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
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

// A tick label with dig decimals; a value within rounding of zero is 0, never -0.
std::string tick_label(double v, int dig, double step) {
    if (std::fabs(v) < step * 1e-6) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", dig, v);
    std::string s = buf;
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
    return s;
}

int decimals_of(double step) {
    return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 9);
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

    void range_attr(Range r) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g %.17g", r.lo, r.hi);
        o_ += buf;
    }

    void ticks(const Frame& f) {
        const double bottom = f.top + PLOT_H;
        std::string grid, marks;
        std::vector<std::pair<double, std::string>> xl, yl;
        for (double t = std::ceil(f.x.lo / f.xstep - 1e-9) * f.xstep; t <= f.x.hi + f.xstep * 1e-9;
             t += f.xstep) {
            const double x = f.px(t);
            grid += 'M';
            num(grid, x);
            grid += ' ';
            num(grid, f.top);
            grid += 'V';
            num(grid, bottom);
            marks += 'M';
            num(marks, x);
            marks += ' ';
            num(marks, bottom);
            marks += "v5";
            xl.emplace_back(x, tick_label(t, f.xdig, f.xstep));
        }
        for (double t = f.y.lo; t <= f.y.hi + f.ystep * 1e-9; t += f.ystep) {
            const double y = f.py(t);
            grid += 'M';
            num(grid, f.left);
            grid += ' ';
            num(grid, y);
            grid += 'H';
            num(grid, f.left + PLOT_W);
            marks += 'M';
            num(marks, f.left);
            marks += ' ';
            num(marks, y);
            marks += "h-5";
            yl.emplace_back(y, tick_label(t, f.ydig, f.ystep));
        }
        o_ += "<path class=\"grid\" d=\"" + grid + "\"/>\n";
        o_ += "<rect class=\"box\"";
        attr("x", f.left);
        attr("y", f.top);
        attr("width", PLOT_W);
        attr("height", PLOT_H);
        o_ += "/>\n<path class=\"tick\" d=\"" + marks + "\"/>\n";
        for (const auto& [x, s] : xl) text(nullptr, x, bottom + 18, "middle", s);
        for (const auto& [y, s] : yl) text(nullptr, f.left - 8, y + 4, "end", s);
    }

    void colour(const Curve& c) {
        o_ += " stroke=\"";
        o_ += PALETTE[static_cast<unsigned>(c.colour) % PALETTE_SIZE];
        o_ += '"';
    }

    void curve(const Curve& c, const Frame& f) {
        o_ += "<path class=\"line\" data-key=\"";
        xml_text(o_, c.key);
        o_ += '"';
        colour(c);
        if (!c.measured) {
            o_ += " stroke-dasharray=\"";
            o_ += DASHES[static_cast<unsigned>(c.dash) % std::size(DASHES)];
            o_ += '"';
        }
        // Each point's "x y" is made once, for the line and for its dot.
        xy_.clear();
        ends_.clear();
        for (const auto& piece : c.pieces)
            for (const XY& q : piece) {
                num(xy_, f.px(q.x));
                xy_ += ' ';
                num(xy_, f.py(q.y));
                ends_.push_back(xy_.size());
            }
        const std::string_view all = xy_.view();
        o_ += " d=\"";
        std::size_t i = 0, from = 0;
        for (const auto& piece : c.pieces) {
            char cmd = 'M';
            for (std::size_t k = 0; k < piece.size(); ++k, ++i) {
                o_ += cmd;
                o_ += all.substr(from, ends_[i] - from);
                from = ends_[i];
                cmd = 'L';
            }
        }
        o_ += "\"/>\n";
        // A dot at each measured point (a subpath of no length with round caps) where the
        // points lie far enough apart to be told apart; a point alone always has its dot.
        const bool every_dot = c.measured && ends_.size() <= MAX_DOTTED;
        bool lone = false;
        for (const auto& piece : c.pieces) lone |= piece.size() == 1;
        if (every_dot || lone) {
            o_ += "<path class=\"dots\"";
            colour(c);
            o_ += " d=\"";
            from = 0;
            i = 0;
            for (const auto& piece : c.pieces)
                for (std::size_t k = 0; k < piece.size(); ++k, ++i) {
                    if (every_dot || piece.size() == 1) {
                        o_ += 'M';
                        o_ += all.substr(from, ends_[i] - from);
                        o_ += "h0";
                    }
                    from = ends_[i];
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
            o_ += "l6 6-6 6-6-6z\"><title>";
            xml_text(o_, m.tip);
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
                colour(c);
                if (!c.measured) {
                    o_ += " stroke-dasharray=\"";
                    o_ += DASHES[static_cast<unsigned>(c.dash) % std::size(DASHES)];
                    o_ += '"';
                }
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
    OutText xy_;
    std::vector<std::size_t> ends_;
};

double tick_step(double lo, double hi, int max_intervals, double min_step) {
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span) || max_intervals < 1) return std::max(1.0, min_step);
    double step = std::pow(10.0, std::floor(std::log10(span / max_intervals)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * m) <= max_intervals + 1e-9) {
            step *= m;
            break;
        }
    return std::max(step, min_step);
}

SvgPage::SvgPage(std::string_view title, const std::vector<int>& legend_rows, std::size_t points)
    : cols_(legend_rows.size() <= 1   ? 1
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
    // About 40 bytes for a point (its line step and its dot), 4 KiB for a panel's frame.
    out_.reserve(8192 + legend_rows.size() * 4096 + points * 40);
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

OutText SvgPage::finish() {
    out_ += "</svg>\n";
    return std::move(out_);
}

OutText render_svg(std::string_view title, const std::vector<Panel>& panels) {
    std::vector<int> rows;
    std::size_t points = 0;
    for (const Panel& p : panels) {
        rows.push_back(static_cast<int>(p.curves.size()));
        for (const Curve& c : p.curves)
            for (const auto& piece : c.pieces) points += piece.size();
    }
    SvgPage page(title, rows, points);
    for (const Panel& p : panels) page.add(p);
    return page.finish();
}

}  // namespace pkdtool
