/*
 * Writes escaped text, short numbers and whole SVG charts piece by piece into an OutputBuffer.
 * svg_chart first takes the range of the marks and level lines, has axis_over round it out to
 * ticks, and then maps values to pixels with sx and sy. Its elements go out back to front, since
 * SVG paints in document order: legend, grid and labels, then reference lines and marks inside a
 * clip path, then the frame. Text from the caller passes through html_text, computed coordinates
 * through px.
 */
#include "tools/pkdtool/figure/Html.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tools/pkdtool/figure/PanelGeometry.h"
#include "tools/pkdtool/figure/Svg.h"

namespace pkdtool {

// Copies the stretch before each special character in one piece and then its entity, with from
// standing just after the last character replaced. "a<b" goes out as "a", "&lt;" and "b"; the line
// after the loop writes the tail, or the whole text when nothing needed escaping. The bytes of a
// multi-byte UTF-8 character match no case and pass unchanged.
void html_text(OutputBuffer& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* with = nullptr;
        switch (text[i]) {
            case '&':
                with = "&amp;";
                break;
            case '<':
                with = "&lt;";
                break;
            case '>':
                with = "&gt;";
                break;
            case '"':
                with = "&quot;";
                break;
            case '\'':
                with = "&#39;";
                break;
            default:
                continue;
        }
        out += text.substr(from, i - from);
        out += with;
        from = i + 1;
    }
    out += text.substr(from);
}

std::string html_escaped(std::string_view text) {
    OutputBuffer b;
    html_text(b, text);
    return std::string(b.view());
}

std::string short_number(double v) {
    if (!std::isfinite(v)) return "";
    // Negative zero compares equal too and would otherwise print as "-0".
    if (v == 0) return "0";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return {buf, r.ptr};
}

// An index past the end of MODEL_COLOURS starts over, so any k is valid but two models may share a
// colour.
const char* model_colour(std::size_t k) {
    return MODEL_COLOURS[k % std::size(MODEL_COLOURS)];
}

namespace {

constexpr double MARK_PAD = 4;  // a mark on the frame stays whole

// Pixel numbers with one decimal.
void px(OutputBuffer& out, double v) {
    char buf[32];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::round(v * 10) / 10, std::chars_format::fixed, 1);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    // 12.04 is written as "12" and 12.06 as "12.1".
    if (s.ends_with(".0")) s.remove_suffix(2);
    out += s;
}

// An axis over [lo, hi] with round ticks, its frame at ticks.
Axis axis_over(double lo, double hi, int intervals) {
    // An empty range would make sx and sy divide by zero: 5 to 5 becomes 4.5 to 5.5, and 0 to 0
    // becomes -1 to 1.
    if (!(hi > lo)) {
        lo -= lo == 0 ? 1 : std::fabs(lo) * 0.1;
        hi += hi == 0 ? 1 : std::fabs(hi) * 0.1;
    }
    Axis a;
    a.step = tick_step(lo, hi, intervals);
    // 0 to 23 in at most 6 intervals gets a step of 5 and the range 0 to 25. The 1e-9 keeps a
    // bound that is a multiple of the step, give or take rounding, from moving out by another
    // step.
    a.range = {std::floor(lo / a.step + 1e-9) * a.step, std::ceil(hi / a.step - 1e-9) * a.step};
    // The slack keeps the last tick when the repeated additions end slightly above hi.
    for (double t = a.range.lo; t <= a.range.hi + a.step * 1e-9; t += a.step) a.ticks.push_back(t);
    label_ticks(a, std::nullopt);
    return a;
}

}  // namespace

void svg_chart(OutputBuffer& out, const Chart& c) {
    const bool named = !c.names.empty();
    const bool turned = named && c.names.size() > 12;  // the names written upwards
    const double width = c.square ? 480 : 900;
    const double left = 80, right = 20, top = 50;
    const double plot_h = c.square ? 360 : 240;
    const double below = turned ? 110 : 50;
    const double height = top + plot_h + below;
    const double plot_w = width - left - right;

    constexpr double INF = std::numeric_limits<double>::infinity();
    double ylo = INF, yhi = -INF, xlo = INF, xhi = -INF;
    for (const ChartMark& m : c.marks) {
        ylo = std::min(ylo, m.y), yhi = std::max(yhi, m.y);
        xlo = std::min(xlo, m.x), xhi = std::max(xhi, m.x);
    }
    // A sloped line does not widen the range; the clip path cuts it where it leaves the plot.
    for (const ChartLine& l : c.lines)
        if (!l.slope) ylo = std::min(ylo, l.value), yhi = std::max(yhi, l.value);
    // With neither marks nor level lines the bounds are still infinite; with level lines alone
    // only x falls back to 0 to 1.
    if (!std::isfinite(ylo)) ylo = 0, yhi = 1;
    if (!std::isfinite(xlo)) xlo = 0, xhi = 1;
    if (c.square) {
        xlo = ylo = std::min({xlo, ylo, 0.0});
        xhi = yhi = std::max(xhi, yhi);
    }
    const Axis y = axis_over(ylo, yhi, 6);
    // A square chart copies the y axis, ticks included. A named one needs no x range, because sx
    // then works from the name's index.
    Axis x = named ? Axis{} : c.square ? y : axis_over(xlo, xhi, 8);
    if (!named && !c.square) {  // a mark at either end stays inside the frame
        // The ticks and labels are already made and stay at their round values: 0 to 100 is drawn
        // as -3 to 103.
        const double pad = (x.range.hi - x.range.lo) * 0.03;
        x.range = {x.range.lo - pad, x.range.hi + pad};
    }
    const double n = static_cast<double>(c.names.size());
    auto sx = [&](double v) {
        // Each name has an equal slot with its marks in the middle: 4 names over 800 pixels have
        // slots of 200, and name 0 stands at 180.
        return named ? left + (v + 0.5) / n * plot_w
                     : left + (v - x.range.lo) / (x.range.hi - x.range.lo) * plot_w;
    };
    auto sy = [&](double v) {
        // SVG's y grows downwards, so the lowest value lands at top + plot_h and the highest at
        // top.
        return top + plot_h - (v - y.range.lo) / (y.range.hi - y.range.lo) * plot_h;
    };

    out += "<svg class=\"chart\" role=\"img\" width=\"";
    px(out, width);
    out += "\" height=\"";
    px(out, height);
    out += "\" viewBox=\"0 0 ";
    px(out, width);
    out += ' ';
    px(out, height);
    out += "\" aria-label=\"";
    html_text(out, c.title);
    out += "\">\n<title>";
    html_text(out, c.title);
    out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    // The legend along the top.
    double lx = left;
    for (std::size_t k = 0; k < c.legend.size(); ++k) {
        out += "<rect x=\"";
        px(out, lx);
        out += "\" y=\"14\" width=\"12\" height=\"12\" fill=\"";
        out += model_colour(k);
        out += "\"/><text x=\"";
        px(out, lx + 16);
        out += "\" y=\"25\">";
        html_text(out, c.legend[k]);
        out += "</text>\n";
        // The advance is an estimate, 30 pixels and 7.5 for each byte, so "BASE" takes 60; a
        // multi-byte character counts more than once.
        lx += 30 + 7.5 * static_cast<double>(c.legend[k].size());
    }
    // Grid, ticks and labels.
    for (std::size_t i = 0; i < y.ticks.size(); ++i) {
        const double v = sy(y.ticks[i]);
        out += "<path class=\"r-grid\" d=\"M";
        px(out, left);
        out += ' ';
        px(out, v);
        out += 'H';
        px(out, left + plot_w);
        out += "\"/><text text-anchor=\"end\" x=\"";
        px(out, left - 6);
        out += "\" y=\"";
        px(out, v + 4);
        out += "\">";
        // label_ticks makes one label for each tick in the same order, so one index serves both.
        html_text(out, y.labels[i]);
        out += "</text>\n";
    }
    if (named) {
        // Whole-number division: up to 119 names are all labelled, and from 120 every second one.
        // Marks of skipped names are still drawn.
        const std::size_t every = std::max<std::size_t>(1, c.names.size() / 60);
        for (std::size_t i = 0; i < c.names.size(); i += every) {
            const double v = sx(static_cast<double>(i));
            out += "<text";
            if (turned) {
                // The text turns about the translated point, so its end anchor puts the name's end
                // just under the frame and its start further down.
                out += " text-anchor=\"end\" transform=\"translate(";
                px(out, v + 4);
                out += ' ';
                px(out, top + plot_h + 8);
                out += ") rotate(-90)\"";
            } else {
                out += " text-anchor=\"middle\" x=\"";
                px(out, v);
                out += "\" y=\"";
                px(out, top + plot_h + 18);
                out += '"';
            }
            out += '>';
            html_text(out, c.names[i]);
            out += "</text>\n";
        }
    } else {
        for (std::size_t i = 0; i < x.ticks.size(); ++i) {
            const double v = sx(x.ticks[i]);
            out += "<path class=\"r-grid\" d=\"M";
            px(out, v);
            out += ' ';
            px(out, top);
            out += 'V';
            px(out, top + plot_h);
            out += "\"/><text text-anchor=\"middle\" x=\"";
            px(out, v);
            out += "\" y=\"";
            px(out, top + plot_h + 18);
            out += "\">";
            html_text(out, x.labels[i]);
            out += "</text>\n";
        }
    }
    out += "<text text-anchor=\"middle\" x=\"";
    px(out, left + plot_w / 2);
    out += "\" y=\"";
    px(out, height - 8);
    out += "\">";
    // Where label_ticks divided the labels by a power of ten, the title has to carry that factor
    // for the numbers to read correctly.
    html_text(out, axis_title(c.xlabel, x.power));
    out += "</text>\n<text text-anchor=\"middle\" transform=\"translate(18 ";
    px(out, top + plot_h / 2);
    out += ") rotate(-90)\">";
    html_text(out, axis_title(c.ylabel, y.power));
    out += "</text>\n";
    // The lines and marks inside the plot area.
    out += "<clipPath id=\"";
    html_text(out, c.id);
    out += "-clip\"><rect x=\"";
    px(out, left - MARK_PAD);
    out += "\" y=\"";
    px(out, top - MARK_PAD);
    out += "\" width=\"";
    px(out, plot_w + 2 * MARK_PAD);
    out += "\" height=\"";
    px(out, plot_h + 2 * MARK_PAD);
    out += "\"/></clipPath>\n<g clip-path=\"url(#";
    html_text(out, c.id);
    out += "-clip)\">\n";
    for (const ChartLine& l : c.lines) {
        out += "<path class=\"";
        out += l.dashed ? "r-ref r-dashed" : "r-ref";
        out += "\" d=\"M";
        // Drawn between the ends of the x range, its padding included.
        if (l.slope) {
            px(out, sx(x.range.lo));
            out += ' ';
            px(out, sy(l.value * x.range.lo));
            out += 'L';
            px(out, sx(x.range.hi));
            out += ' ';
            px(out, sy(l.value * x.range.hi));
        } else {
            px(out, left);
            out += ' ';
            px(out, sy(l.value));
            out += 'H';
            px(out, left + plot_w);
        }
        out += "\"><title>";
        html_text(out, l.label);
        out += "</title></path>\n";
    }
    // A mark with a tooltip is a circle of its own; the others are dots of one path per
    // colour (a zero-length stroke with round caps), a few bytes each.
    std::vector<std::string> dots(c.legend.size());
    for (const ChartMark& m : c.marks) {
        if (m.tip.empty()) {
            // A mark's colour may lie beyond the legend, so the list grows before it is indexed.
            if (m.colour >= dots.size()) dots.resize(m.colour + 1);
            OutputBuffer d;
            d += 'M';
            px(d, sx(m.x));
            d += ' ';
            px(d, sy(m.y));
            d += "h0";
            dots[m.colour] += d.view();
            continue;
        }
        // The radius of 3.5 is within MARK_PAD, so a circle centred on the frame is not clipped.
        out += "<circle r=\"3.5\" cx=\"";
        px(out, sx(m.x));
        out += "\" cy=\"";
        px(out, sy(m.y));
        out += "\" fill=\"";
        out += model_colour(m.colour);
        out += "\"><title>";
        html_text(out, m.tip);
        out += "</title></circle>\n";
    }
    // These paths follow the circles and so cover them where they overlap.
    for (std::size_t k = 0; k < dots.size(); ++k) {
        if (dots[k].empty()) continue;
        out += "<path class=\"r-dots\" stroke=\"";
        out += model_colour(k);
        out += "\" d=\"";
        out += dots[k];
        out += "\"/>\n";
    }
    // The frame comes after the clipped group, so its stroke is not cut and lies over the marks.
    out += "</g>\n<rect class=\"r-frame\" x=\"";
    px(out, left);
    out += "\" y=\"";
    px(out, top);
    out += "\" width=\"";
    px(out, plot_w);
    out += "\" height=\"";
    px(out, plot_h);
    out += "\"/>\n";
    // Axes and reference lines are drawn even then, with this text in the middle of the plot.
    if (c.marks.empty()) {
        out += "<text text-anchor=\"middle\" x=\"";
        px(out, left + plot_w / 2);
        out += "\" y=\"";
        px(out, top + plot_h / 2);
        out += "\">nothing to show</text>\n";
    }
    out += "</svg>\n";
}

}  // namespace pkdtool
