#include "tools/pkdtool/figure/Svg.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tools/pkdtool/figure/FigureSize.h"
#include "tools/pkdtool/figure/PanelGeometry.h"
#include "tools/pkdtool/figure/TextWidths.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// Page measures in pixels (the panel's are in PanelGeometry.h).
constexpr int MARGIN = 12;
constexpr int HEADING = 34;
constexpr int LEGEND_ROW = 16;
constexpr int CLIP_PAD = 4;  // a dot on the frame stays whole
// The legend, from the panel's left: the line sample (28 pixels), the key, the text, and the
// end of the text, inside the column.
constexpr double LEGEND_SAMPLE = 30;
constexpr double LEGEND_TEXT = 64;
constexpr double LEGEND_GAP = 8;  // from the end of the text to the column's end

const char* const STYLE =
    "<style>"
    "text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;font-size:12px;fill:#222}"
    ".heading{font-size:16px;font-weight:bold}"
    ".title{font-size:14px;font-weight:bold}"
    ".nodraw{fill:#666}"
    ".area{fill:#fff}"
    ".box{fill:none;stroke:#444}"
    ".grid{fill:none;stroke:#e4e4e4}"
    ".tick{fill:none;stroke:#444}"
    ".line{fill:none;stroke-width:1.6;stroke-linejoin:round}"
    ".dots{fill:none;stroke-width:4.5;stroke-linecap:round}"
    ".flag{fill:#fff;stroke-width:1.6}"
    ".flagkey{fill:#fff;stroke:#444;stroke-width:1.6}"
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

void num(OutputBuffer& out, double v) {
    out.added(put_coord(out.room(COORD_MAX), v));
}

void num(OutputBuffer& out, int v) {
    char* p = out.room(11);
    out.added(std::to_chars(p, p + 11, v).ptr);
}

// s, UTF-8, as XML text or attribute value: the markup characters escaped, tab, line feed
// and carriage return as blanks, and a byte that is no part of a whole UTF-8 sequence or a
// character that XML cannot hold as U+FFFD.
void xml_text(OutputBuffer& out, std::string_view s) {
    if (std::none_of(s.begin(), s.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return c == '&' || c == '<' || c == '>' || c == '"' || u < 0x20 || u >= 0x80;
        })) {
        out += s;
        return;
    }
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = next_code_point(s, i);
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
            case '\t':
            case '\n':
            case '\r':
                out += ' ';
                break;
            default:
                if (xml_forbidden(c) || (c == 0xFFFD && s.substr(at, i - at) != REPLACEMENT))
                    out += REPLACEMENT;
                else
                    out += s.substr(at, i - at);
        }
    }
}

// A line of text as a panel can show it: cut, with an ellipsis, after as many characters as
// the panel's width holds in the font's narrowest letters. What is cut lies beyond the
// panel's width from the text's start, whatever its letters; a centred text so long still
// spans its whole panel. So a label of a hundred thousand letters costs its panel what a
// label as wide as the panel costs, in the picture and in whatever renders it.
std::string shown(std::string_view s) {
    const std::string_view head = head_within(s, PANEL_W);
    return head.size() == s.size() ? std::string(s) : std::string(head) + "…";
}

// One line of a legend, in rows of text that fit its column.
struct LegendEntry {
    enum class Kind { Series, NotDrawn, Flags, LeftOut };
    Kind kind;
    const Curve* curve;  // of a series
    std::vector<std::string> rows;
};

// The codes, each once, in the order they first appear, joined by commas.
void add_code(std::vector<std::string>& codes, const std::string& code) {
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
}
std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string s;
    for (const std::string& part : parts) {
        if (!s.empty()) s += sep;
        s += part;
    }
    return s;
}

// A code with its meaning: "CA (calibration)"; the code alone when it has none.
std::string flag_words(const Panel& p, const std::string& code) {
    const auto it = p.flag_meanings.find(code);
    return it == p.flag_meanings.end() ? code : code + " (" + it->second + ")";
}

// The legend of a panel: a line for each data series and each drawn model series; one line
// for all model series that are not drawn, each reason named once before its series (when
// the panel has its notes); a line for the marker of flagged points with the codes present
// and their meanings, and one for the codes of points left out.
std::vector<LegendEntry> legend_entries(const Panel& p) {
    std::vector<LegendEntry> out;
    const double text_x = LEGEND_TEXT;
    const double legend_end = p.width - LEGEND_GAP;
    std::vector<std::string> reasons;                             // in the order they first appear
    std::vector<std::vector<std::string>> reasoned;               // the series of each reason
    std::unordered_map<std::string_view, std::size_t> reason_at;  // of each reason, its place
    std::vector<std::string> marked, left_out;
    for (const Curve& c : p.curves) {
        if (c.measured || c.not_drawn.empty()) {
            std::string text = c.alias.empty() ? c.legend : c.legend + " as " + c.alias;
            if (!c.not_drawn.empty()) text += ": " + c.not_drawn;
            out.push_back({LegendEntry::Kind::Series, &c, wrap_text(text, legend_end - text_x)});
        } else {
            const auto [at, fresh] = reason_at.try_emplace(c.not_drawn, reasons.size());
            const std::size_t i = at->second;
            if (fresh) {
                reasons.push_back(c.not_drawn);
                reasoned.emplace_back();
            }
            std::string series = c.legend.empty() ? c.key : c.legend;
            if (!c.alias.empty()) series += " as " + c.alias;
            reasoned[i].push_back(std::move(series));
        }
        for (const FlagMark& m : c.flags) add_code(marked, m.flag);
        for (const std::string& f : c.left_out) add_code(left_out, f);
    }
    if (!reasons.empty() && p.notes) {
        // "not drawn, no results given: BASE; MCM, side 2. No column NO3 in x.csv: CRI"
        std::string line = "not drawn, ";
        for (std::size_t i = 0; i < reasons.size(); ++i) {
            std::string reason = reasons[i];
            if (i > 0) {
                line += ". ";
                reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
            }
            line += reason + ": " + joined(reasoned[i], "; ");
        }
        out.push_back(
            {LegendEntry::Kind::NotDrawn, nullptr, wrap_text(line, legend_end - LEGEND_SAMPLE)});
    }
    for (std::string& code : marked) code = flag_words(p, code);
    for (std::string& code : left_out) code = flag_words(p, code);
    if (!marked.empty())
        out.push_back({LegendEntry::Kind::Flags, nullptr,
                       wrap_text("flagged: " + joined(marked, ", "), legend_end - text_x)});
    if (!left_out.empty())
        out.push_back({LegendEntry::Kind::LeftOut, nullptr,
                       wrap_text("flagged points left out: " + joined(left_out, ", "),
                                 legend_end - LEGEND_SAMPLE)});
    return out;
}

int rows_of(const std::vector<LegendEntry>& entries) {
    int n = 0;
    for (const LegendEntry& e : entries) n += static_cast<int>(e.rows.size());
    return n;
}

int panel_height(int legend_rows) {
    return TOP + PLOT_H + BELOW + legend_rows * LEGEND_ROW + 8;
}

}  // namespace

int legend_rows(const Panel& p) {
    return rows_of(legend_entries(p));
}

class PanelWriter {
public:
    explicit PanelWriter(OutputBuffer& out) : o_(out) {}

    void panel(const Panel& p, int index, double x0, double y0) {
        const PanelGeometry f = panel_geometry(p, x0, y0);
        const std::vector<LegendEntry> legend = legend_entries(p);
        o_ += "<g class=\"panel\" data-species=\"";
        xml_text(o_, p.species);
        o_ += "\" data-area=\"";
        num(o_, x0);
        o_ += ' ';
        num(o_, y0);
        o_ += ' ';
        num(o_, p.width);
        o_ += ' ';
        num(o_, panel_height(rows_of(legend)));
        o_ += "\">\n<text class=\"title\" x=\"";
        num(o_, x0 + MIN_LEFT);
        o_ += "\" y=\"";
        num(o_, y0 + 22);
        o_ += "\">";
        xml_text(o_, shown(p.title));
        o_ += "</text>\n";
        frame(p, f, index, x0);
        legend_of(legend, x0, f.top + PLOT_H + BELOW);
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

    void frame(const Panel& p, const PanelGeometry& f, int index, double x0) {
        o_ += "<g class=\"frame\" data-x=\"";
        range_attr(f.x.range);
        o_ += "\" data-y=\"";
        range_attr(f.y.range);
        o_ += "\" data-box=\"";
        num(o_, f.left);
        o_ += ' ';
        num(o_, f.top);
        o_ += ' ';
        num(o_, f.width);
        o_ += ' ';
        num(o_, PLOT_H);
        o_ += "\" data-unit=\"";
        xml_text(o_, shown(p.unit));
        o_ += "\" data-scale=\"";
        char scale[32];
        o_ += std::string_view(scale, std::to_chars(scale, scale + sizeof scale, p.scale).ptr);
        o_ += "\">\n<rect class=\"area\"";
        attr("x", f.left);
        attr("y", f.top);
        attr("width", f.width);
        attr("height", PLOT_H);
        o_ += "/>\n";
        ticks(f);
        const double bottom = f.top + PLOT_H;
        text("xlabel", f.left + f.width / 2, bottom + 36, "middle",
             axis_title(shown(p.xlabel), f.x.power));
        o_ += "<text class=\"ylabel\"";
        attr("x", x0 + YLABEL_X);
        attr("y", f.top + PLOT_H / 2.0);
        o_ += " text-anchor=\"middle\" transform=\"rotate(-90 ";
        num(o_, x0 + YLABEL_X);
        o_ += ' ';
        num(o_, f.top + PLOT_H / 2.0);
        o_ += ")\">";
        xml_text(o_, axis_title(shown(p.ylabel), f.y.power));
        o_ += "</text>\n";
        if (!any_point(p))
            text("nodraw", f.left + f.width / 2, f.top + PLOT_H / 2.0, "middle", "nothing to draw");
        // The series inside the plot area (and the dot on its edge).
        o_ += "<clipPath id=\"clip";
        num(o_, index);
        o_ += "\"><rect";
        attr("x", f.left - CLIP_PAD);
        attr("y", f.top - CLIP_PAD);
        attr("width", f.width + 2 * CLIP_PAD);
        attr("height", PLOT_H + 2 * CLIP_PAD);
        o_ += "/></clipPath>\n<g clip-path=\"url(#clip";
        num(o_, index);
        o_ += ")\">\n";
        for (const Curve& c : p.curves)
            if (c.not_drawn.empty()) curve(p, c, f);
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

    void ticks(const PanelGeometry& f) {
        const double bottom = f.top + PLOT_H;
        o_ += "<path class=\"grid\" d=\"";
        for (double t : f.x.ticks) {
            move_to(f.px(t), f.top);
            o_ += 'V';
            num(o_, bottom);
        }
        for (double t : f.y.ticks) {
            move_to(f.left, f.py(t));
            o_ += 'H';
            num(o_, f.left + f.width);
        }
        o_ += "\"/>\n<rect class=\"box\"";
        attr("x", f.left);
        attr("y", f.top);
        attr("width", f.width);
        attr("height", PLOT_H);
        o_ += "/>\n<path class=\"tick\" d=\"";
        for (double t : f.x.ticks) {
            move_to(f.px(t), bottom);
            o_ += "v5";
        }
        for (double t : f.y.ticks) {
            move_to(f.left, f.py(t));
            o_ += "h-5";
        }
        o_ += "\"/>\n";
        for (std::size_t i = 0; i < f.x.ticks.size(); ++i)
            text("xtick", f.px(f.x.ticks[i]), bottom + 18, "middle", f.x.labels[i]);
        for (std::size_t i = 0; i < f.y.ticks.size(); ++i)
            text("ytick", f.left - TICK_GAP, f.py(f.y.ticks[i]) + 4, "end", f.y.labels[i]);
    }

    // CMD and the point's page coordinates: "Mx y", "Lx y".
    void point(char cmd, XY q, const PanelGeometry& f) {
        char* p = o_.room(2 * COORD_MAX + 2);
        *p++ = cmd;
        p = put_coord(p, f.px(q.x));
        *p++ = ' ';
        o_.added(put_coord(p, f.py(q.y)));
    }

    void colour(const Curve& c) {
        o_ += " stroke=\"";
        const auto i = static_cast<unsigned>(c.colour);
        o_ += c.measured ? MEASURED_COLOURS[i % std::size(MEASURED_COLOURS)]
                         : MODEL_COLOURS[i % std::size(MODEL_COLOURS)];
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

    // A diamond 12 pixels high around (x, y): the path from its top corner.
    void diamond(double x, double y) {
        o_ += "<path d=\"M";
        num(o_, x);
        o_ += ' ';
        num(o_, y - 6);
        o_ += "l6 6-6 6-6-6z\"";
    }

    void curve(const Panel& p, const Curve& c, const PanelGeometry& f) {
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
        // points lie far enough apart to be told apart (at about five pixels apart the dots
        // would only thicken the line); a point alone always has its dot.
        const bool every_dot = c.measured && static_cast<double>(points) <= f.width / 5;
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
            diamond(f.px(m.at.x), f.py(m.at.y));
            o_ += "><title>flag ";
            xml_text(o_, flag_words(p, m.flag));
            o_ += ": ";
            num(o_, m.minutes);
            o_ += " min, ";
            csv_real(o_, m.value);
            o_ += "</title></path>\n";
        }
        o_ += "</g>\n";
    }

    // A series' entry is a group that names its series by its plot file key, with the
    // plot file's key and label as its tooltip:
    //   <g class="entry" data-key="KEY"><title>KEY LABEL</title> sample, text </g>
    void legend_of(const std::vector<LegendEntry>& entries, double x0, double y) {
        const double text_x = x0 + LEGEND_TEXT;
        for (const LegendEntry& e : entries) {
            const Curve* c = e.curve;
            double at = text_x;
            const char* cls = "legend";
            switch (e.kind) {
                case LegendEntry::Kind::Series:
                    o_ += "<g class=\"entry\" data-key=\"";
                    xml_text(o_, c->key);
                    o_ += "\"><title>";
                    xml_text(o_, c->tip);
                    o_ += "</title>\n";
                    if (c->not_drawn.empty()) {
                        o_ += "<path class=\"line\"";
                        line_style(*c);
                        o_ += " d=\"M";
                        num(o_, x0 + LEGEND_SAMPLE);
                        o_ += ' ';
                        num(o_, y - 4);
                        o_ += "h28\"/>\n";
                    } else {
                        cls = "legend nodraw";
                    }
                    break;
                case LegendEntry::Kind::Flags:
                    o_ += "<g class=\"flagkey\">";
                    diamond(x0 + LEGEND_SAMPLE + 14, y - 4);
                    o_ += "/></g>\n";
                    break;
                case LegendEntry::Kind::NotDrawn:
                case LegendEntry::Kind::LeftOut:
                    at = x0 + LEGEND_SAMPLE;
                    cls = "legend nodraw";
                    break;
            }
            for (const std::string& row : e.rows) {
                text(cls, at, y, nullptr, row);
                y += LEGEND_ROW;
            }
            if (e.kind == LegendEntry::Kind::Series) o_ += "</g>\n";
        }
    }

    OutputBuffer& o_;
};

std::optional<PageLayout> page_layout(std::size_t panels, int columns,
                                      std::optional<double> width_px, double font_pt,
                                      std::string& why) {
    PageLayout l;
    l.scale = font_pt / DEFAULT_FONT_PT;
    l.columns = static_cast<int>(
        std::clamp<std::size_t>(panels, 1, static_cast<std::size_t>(std::max(columns, 1))));
    if (!width_px) return l;
    const double inside = *width_px / l.scale - 2 * MARGIN;
    const int fit = static_cast<int>(std::floor(inside / MIN_PANEL_W));
    if (fit < 1) {
        why = "a page " + std::to_string(std::lround(*width_px)) +
              " pixels wide holds no panel at " + std::to_string(std::lround(font_pt)) +
              " pt: each needs " +
              std::to_string(std::lround((MIN_PANEL_W + 2 * MARGIN) * l.scale)) + " pixels";
        return std::nullopt;
    }
    l.columns = std::min(l.columns, fit);
    l.column_width = inside / l.columns;
    return l;
}

namespace {

// A size of the picture in CSS pixels: to a thousandth, without trailing zeros.
std::string dimension(double v) {
    char buf[32];
    std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3).ptr);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

SvgPage::SvgPage(OutputBuffer& out, std::string_view title, const std::vector<int>& legend_rows,
                 const PageLayout& layout)
    : out_(out),
      cols_(static_cast<int>(std::clamp<std::size_t>(
          legend_rows.size(), 1, static_cast<std::size_t>(std::max(layout.columns, 1))))),
      layout_(layout) {
    for (std::size_t i = 0; i < legend_rows.size(); ++i) {
        if (i % static_cast<std::size_t>(cols_) == 0) row_h_.push_back(0);
        row_h_.back() = std::max(row_h_.back(), panel_height(legend_rows[i]));
    }
    y_ = MARGIN + HEADING;
    int height = MARGIN + HEADING + MARGIN;
    for (int h : row_h_) height += h;
    const double width = 2 * MARGIN + cols_ * layout_.column_width;
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    out_ += " width=\"" + dimension(width * layout_.scale) + "\" height=\"" +
            dimension(height * layout_.scale) + "\" viewBox=\"0 0 " + dimension(width) + " " +
            std::to_string(height) + "\">\n";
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
    writer_->panel(p, next_ + 1, MARGIN + (next_ % cols_) * layout_.column_width, y_);
    ++next_;
}

std::vector<double> SvgPage::cuts() const {
    std::vector<double> out{0};
    double y = MARGIN + HEADING;
    for (std::size_t r = 0; r < row_h_.size(); ++r) {
        if (r > 0) out.push_back(y * layout_.scale);
        y += row_h_[r];
    }
    out.push_back((y + MARGIN) * layout_.scale);
    return out;
}

void SvgPage::finish() {
    out_ += "</svg>\n";
}

}  // namespace pkdtool
