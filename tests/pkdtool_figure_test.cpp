// pkdtool plot on runs unlike the sample: names in each code page, species at parts per
// trillion and at 5e7, a constant series, a panel of models without results, a long label,
// flagged zero points. Each picture is read back: it must be well-formed XML in UTF-8, its
// tick labels must tell the ticks apart, its legend lines must end inside their column and
// the image (at the widths of the font table), and its points must lie where the data put
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"
#include "tests/support/svg_paths.h"
#include "tools/pkdtool/figure/Svg.h"
#include "tools/pkdtool/figure/TextWidths.h"
#include "tools/pkdtool/text/TextEncoding.h"
#include "util/ICLK2MIN.h"

#ifdef TESTS_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;

// ---- a strict reader of the SVG ----------------------------------------------------------

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;  // values with their references replaced
    std::string text;                          // the character data directly inside
    std::vector<Element> children;
    const std::string& at(const std::string& a) const {
        static const std::string none;
        const auto it = attrs.find(a);
        return it == attrs.end() ? none : it->second;
    }
    bool has_class(const std::string& c) const {
        const std::string& v = at("class");
        for (std::size_t a = 0; a < v.size();) {
            std::size_t e = v.find(' ', a);
            if (e == std::string::npos) e = v.size();
            if (v.compare(a, e - a, c) == 0) return true;
            a = e + 1;
        }
        return false;
    }
};

// Well-formed XML 1.0 as the pictures use it (a declaration, elements, attributes, character
// data and the five predefined and numeric references; no comments, CDATA or DOCTYPE), all
// of it valid UTF-8 of characters XML allows. Any fault is an error that names its place.
class XmlReader {
public:
    explicit XmlReader(const std::string& s) : s_(s) {}

    Element document() {
        const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (s_.compare(0, decl.size(), decl) != 0) fail("no XML declaration for UTF-8");
        i_ = decl.size();
        for (std::size_t k = 0; k < s_.size();) {
            const std::size_t at = k;
            const char32_t c = pkdtool::next_code_point(s_, k);
            if (c == 0xFFFD && s_.compare(at, 3, pkdtool::REPLACEMENT) != 0) {
                i_ = at;
                fail("not UTF-8");
            }
            if (pkdtool::xml_forbidden(c)) {
                i_ = at;
                fail("a character XML does not allow");
            }
        }
        blanks();
        Element root = element();
        blanks();
        if (i_ != s_.size()) fail("text after the root element");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(what + " at byte " + std::to_string(i_));
    }
    void blanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    static bool name_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
               c == '.';
    }
    std::string name() {
        const std::size_t a = i_;
        if (i_ >= s_.size() || !std::isalpha(static_cast<unsigned char>(s_[i_]))) fail("name");
        while (i_ < s_.size() && name_char(s_[i_])) ++i_;
        return s_.substr(a, i_ - a);
    }
    // Character data or an attribute value up to one of the stop bytes.
    std::string chars(const char* stops) {
        std::string out;
        while (i_ < s_.size() && !std::strchr(stops, s_[i_])) {
            if (s_[i_] == '<') fail("'<' in text");
            if (s_[i_] != '&') {
                out += s_[i_++];
                continue;
            }
            const std::size_t semi = s_.find(';', i_);
            if (semi == std::string::npos || semi - i_ > 10) fail("reference not closed");
            const std::string ref = s_.substr(i_ + 1, semi - i_ - 1);
            static const std::map<std::string, std::string> named = {
                {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
            if (const auto it = named.find(ref); it != named.end()) {
                out += it->second;
            } else if (ref.size() > 1 && ref[0] == '#') {
                out += '?';  // the pictures write none; any is well-formed
            } else {
                fail("unknown reference &" + ref + ";");
            }
            i_ = semi + 1;
        }
        return out;
    }
    Element element() {
        if (i_ >= s_.size() || s_[i_] != '<') fail("'<' expected");
        ++i_;
        Element e;
        e.name = name();
        for (;;) {
            const std::size_t before = i_;
            blanks();
            if (i_ >= s_.size()) fail("tag not closed");
            if (s_[i_] == '/' || s_[i_] == '>') break;
            if (i_ == before) fail("blank expected before an attribute");
            const std::string a = name();
            if (i_ >= s_.size() || s_[i_] != '=') fail("'=' expected");
            ++i_;
            if (i_ >= s_.size() || s_[i_] != '"') fail("'\"' expected");
            ++i_;
            std::string v = chars("\"");
            if (i_ >= s_.size()) fail("attribute value not closed");
            ++i_;
            if (!e.attrs.emplace(a, std::move(v)).second) fail("attribute " + a + " twice");
        }
        if (s_[i_] == '/') {
            if (s_.compare(i_, 2, "/>") != 0) fail("'/>' expected");
            i_ += 2;
            return e;
        }
        ++i_;
        for (;;) {
            e.text += chars("<");
            if (i_ >= s_.size()) fail("element " + e.name + " not closed");
            if (s_.compare(i_, 2, "</") == 0) break;
            if (s_.compare(i_, 2, "<!") == 0 || s_.compare(i_, 2, "<?") == 0)
                fail("markup the pictures do not use");
            e.children.push_back(element());
        }
        i_ += 2;
        if (name() != e.name) fail("end tag of another element than " + e.name);
        blanks();
        if (i_ >= s_.size() || s_[i_] != '>') fail("'>' expected");
        ++i_;
        return e;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

void all_of(const Element& e, const std::string& name, std::vector<const Element*>& out) {
    if (e.name == name) out.push_back(&e);
    for (const Element& c : e.children) all_of(c, name, out);
}
std::vector<const Element*> all_of(const Element& e, const std::string& name) {
    std::vector<const Element*> out;
    all_of(e, name, out);
    return out;
}

std::vector<double> numbers(const std::string& s) {
    std::vector<double> v;
    const char* p = s.c_str();
    for (char* e = nullptr;; p = e) {
        const double d = std::strtod(p, &e);
        if (e == p) break;
        v.push_back(d);
    }
    return v;
}

using testing_support::path_pieces;
using testing_support::Pieces;
using testing_support::Point;

// A panel as the picture holds it.
struct Figure {
    const Element* g;
    double area[4];     // left, top, width, height of its column's cell
    double x[2], y[2];  // the frame's ranges
    double box[4];      // the plot area
    Point data(Point p) const {
        return {x[0] + (p.x - box[0]) / box[2] * (x[1] - x[0]),
                y[0] + (box[1] + box[3] - p.y) / box[3] * (y[1] - y[0])};
    }
    double y_tol() const { return 0.051 / box[3] * (y[1] - y[0]); }
    double x_tol() const { return 0.051 / box[2] * (x[1] - x[0]); }
    std::vector<const Element*> texts(const std::string& cls) const {
        std::vector<const Element*> out;
        for (const Element* t : all_of(*g, "text"))
            if (t->has_class(cls)) out.push_back(t);
        return out;
    }
    const Element* line(const std::string& key) const {
        for (const Element* p : all_of(*g, "path"))
            if (p->at("class") == "line" && p->at("data-key") == key) return p;
        return nullptr;
    }
};

struct Picture {
    Element root;
    double width = 0, height = 0;  // in CSS pixels
    double view_width = 0;         // in the picture's own pixels (its viewBox)
    std::vector<Figure> panels;
};

Picture read_picture(const std::string& svg) {
    Picture pic;
    pic.root = XmlReader(svg).document();
    pic.width = std::atof(pic.root.at("width").c_str());
    pic.height = std::atof(pic.root.at("height").c_str());
    const std::vector<double> box = numbers(pic.root.at("viewBox"));
    pic.view_width = box.size() == 4 ? box[2] : 0;
    for (const Element* g : all_of(pic.root, "g")) {
        if (g->at("class") != "panel") continue;
        Figure f{};
        f.g = g;
        const std::vector<double> area = numbers(g->at("data-area"));
        for (std::size_t i = 0; i < 4 && i < area.size(); ++i) f.area[i] = area[i];
        for (const Element* fr : all_of(*g, "g"))
            if (fr->at("class") == "frame") {
                const std::vector<double> x = numbers(fr->at("data-x")),
                                          y = numbers(fr->at("data-y")),
                                          b = numbers(fr->at("data-box"));
                if (x.size() == 2 && y.size() == 2 && b.size() == 4) {
                    f.x[0] = x[0], f.x[1] = x[1], f.y[0] = y[0], f.y[1] = y[1];
                    for (std::size_t i = 0; i < 4; ++i) f.box[i] = b[i];
                }
            }
        pic.panels.push_back(f);
    }
    return pic;
}

// The checks every picture passes; the texts of the legends, in order, into legends.
void check_picture(const Picture& pic, std::vector<std::string>& legends) {
    ASSERT_GT(pic.width, 0);
    for (const Figure& f : pic.panels) {
        SCOPED_TRACE(f.g->at("data-species"));
        ASSERT_GT(f.area[2], 0);
        ASSERT_GT(f.box[2], 0);
        // The tick labels of each axis tell their ticks apart.
        for (const char* axis : {"xtick", "ytick"}) {
            std::set<std::string> seen;
            for (const Element* t : f.texts(axis))
                EXPECT_TRUE(seen.insert(t->text).second) << axis << " label twice: " << t->text;
            EXPECT_GE(seen.size(), 2u) << axis;
        }
        // The y tick labels (anchored at their end) start right of the rotated y label,
        // whose descent reaches 3 pixels past its base line.
        const std::vector<const Element*> ylabel = f.texts("ylabel");
        ASSERT_EQ(ylabel.size(), 1u);
        const double ylabel_right = std::atof(ylabel[0]->at("x").c_str()) + 3;
        EXPECT_GT(std::atof(ylabel[0]->at("x").c_str()) - 12, f.area[0]);
        for (const Element* t : f.texts("ytick")) {
            const double start = std::atof(t->at("x").c_str()) - pkdtool::text_width(t->text);
            EXPECT_GT(start, ylabel_right) << t->text;
        }
        // Each legend line ends inside its column and the picture.
        for (const char* cls : {"legend", "key"})
            for (const Element* t : f.texts(cls)) {
                const double end =
                    std::atof(t->at("x").c_str()) +
                    pkdtool::text_width(t->text, 12,
                                        std::string(cls) == "key" ? pkdtool::Weight::Bold
                                                                  : pkdtool::Weight::Regular);
                EXPECT_LE(end, f.area[0] + f.area[2]) << t->text;
                EXPECT_LE(end, pic.view_width) << t->text;
                EXPECT_LE(std::atof(t->at("y").c_str()), f.area[1] + f.area[3]) << t->text;
                if (std::string(cls) == "legend") legends.push_back(t->text);
            }
    }
}

// ---- the runs ----------------------------------------------------------------------------

constexpr float MISSING = 9.9999E9f;

// One time set, 10:00 to 16:00 every 30 minutes, the run starting at 09:00; one side.
pelk::RunDescription figure_run(std::vector<pelk::Channel> channels) {
    pelk::RunDescription d;
    d.HTXT1 = "RUN1";
    d.HTXT2 = "Figures \xE0 test";
    d.CLKA = 10900;
    d.CLKB = 11700;
    d.timesets = {pelk::TimeSet{{}, sample::every(1000, 1600, 30)}};
    for (pelk::Channel& c : channels) c.CHTSET = 1;
    d.channels = std::move(channels);
    return d;
}

pelk::Channel series(std::string name, std::vector<float> values,
                     std::vector<pelk::FlagPair> flags = {}) {
    pelk::Channel c;
    c.CHNAME = std::move(name);
    c.values = std::move(values);
    c.flags = std::move(flags);
    return c;
}

std::vector<float> ramp(float from, float to) {
    std::vector<float> v(13);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = from + (to - from) * static_cast<float>(i) / 12.0f;
    return v;
}

// The plot file's header and one block per channel, each with its data series A; the
// models of models_of (by channel index) as %C sources and their series lines.
std::string plot_file(const pelk::RunDescription& d, const std::string& ylabel,
                      const std::string& label, int models) {
    std::string s = "#XLABEL Time (minutes)\r\n#YLABEL ";
    s += ylabel;
    s += "\r\n#XDIG 0\r\n#YDIG 3\r\n%D1 PELK RUN1\r\n";
    for (int m = 1; m <= models; ++m) {
        const std::string n = std::to_string(m);
        s.append("%C").append(n).append(" CALC RUN1A;MOD").append(n).append("\r\n");
    }
    for (const pelk::Channel& c : d.channels) {
        std::string name = c.CHNAME;
        name.resize(8, ' ');
        s.append("* ").append(name).append("\r\nTITLE RUN1: ").append(name);
        s.append("\r\nA %D1 '").append(name).append("    0' ").append(label).append("\r\n");
        for (int m = 1; m <= models; ++m) {
            const std::string n = std::to_string(m);
            s.append(n).append(" %C").append(n).append(" ").append(name);
            s.append(" CB4 (").append(n).append(")\r\n");
        }
    }
    return s;
}

// The measured points of channel c as minutes and value, without the missing values and
// without the points flagged when those are left out of the line.
std::vector<Point> points_of(const pelk::RunDescription& d, std::size_t c, bool unflagged) {
    const pelk::Channel& ch = d.channels[c];
    const std::vector<int32_t>& t = d.timesets[0].times;
    std::vector<Point> out;
    for (std::size_t p = 0; p < std::min(t.size(), ch.values.size()); ++p) {
        if (std::bit_cast<uint32_t>(ch.values[p]) == std::bit_cast<uint32_t>(MISSING)) continue;
        bool flagged = false;
        for (const pelk::FlagPair& f : ch.flags) flagged |= f.point == static_cast<int16_t>(p + 1);
        if (flagged && unflagged) continue;
        out.push_back({static_cast<double>(util::MCLK(t[p]) - util::MCLK(d.CLKA)),
                       static_cast<double>(ch.values[p])});
    }
    return out;
}

TEST(PlotFigures, EveryRunGivesAPictureThatReadsRight) {
    const std::vector<float> zeros_flagged = {0.2f,  0.3f, 0.0f, 0.35f, 0.4f, 0.0f, 0.5f,
                                              0.55f, 0.6f, 0.7f, 0.0f,  0.8f, 0.85f};
    const std::vector<pelk::FlagPair> zero_flags = {{3, "Z "}, {6, "Z "}, {11, "C "}};
    struct Case {
        const char* name;
        std::vector<pelk::Channel> channels;
        std::string ylabel, label;
        int models;
        std::vector<std::string> args;
        std::vector<std::string> texts;  // UTF-8: each the whole text of a <text> or <title>
        enum { Plain, Scaled, Inside, ZeroOnFrame } axis;
        std::string power = "";        // of a scaled y axis
        const char* flags = "mark";    // how flagged points are drawn
        std::size_t legend_lines = 0;  // when not 0: the legend's lines in the first panel
        double scale = 1;              // the values drawn are the run's times this
        std::string toml = "";         // the site file, when there is one
    };
    const std::string fffd(pkdtool::REPLACEMENT);
    // α-PINENE, µg/m3 and °C as code page 437 has them; 0x80 and 0x81 differ in each code
    // page; 0x01 is a control byte.
    const std::string name = "\xE0-PINENE", label =
                                                "\xE6g/m3 at 25 \xF8"
                                                "C \x80\x81\x01";
    const std::vector<Case> cases = {
        {"code page 437",
         {series(name, ramp(0.1f, 0.9f))},
         "Concentration (\xE6g/m3)",
         label,
         0,
         {},
         {"RUN1: α-PINENE", "A µg/m3 at 25 °C Çü" + fffd, "Concentration (µg/m3)",
          "RUN1: Figures α test"},
         Case::Plain},
        {"Latin-1",
         {series(name, ramp(0.1f, 0.9f))},
         "Concentration (\xE6g/m3)",
         label,
         0,
         {"--encoding", "latin1"},
         {"RUN1: à-PINENE", "A æg/m3 at 25 øC \u0080\u0081" + fffd, "Concentration (æg/m3)"},
         Case::Plain},
        {"Windows-1252",
         {series(name, ramp(0.1f, 0.9f))},
         "Concentration (\xE6g/m3)",
         label,
         0,
         {"--encoding", "cp1252"},
         {"RUN1: à-PINENE", "A æg/m3 at 25 øC €" + fffd + fffd, "RUN1: Figures à test"},
         Case::Plain},
        {"a site file's unit, its key the name read in code page 437",
         {series(name, ramp(0.1f, 0.9f))},
         "Concentration (\xE6g/m3)",
         label,
         0,
         {},
         {"α-Pinene (µg/m³)"},
         Case::Inside,
         "",
         "mark",
         0,
         1,
         "[units]\n\"α-pinene\" = { unit = \"µg/m³\", label = \"α-Pinene\" }\n"},
        {"the same key names no species read as Latin-1",
         {series(name, ramp(0.1f, 0.9f))},
         "Concentration (\xE6g/m3)",
         label,
         0,
         {"--encoding", "latin1"},
         {"Concentration (æg/m3)"},
         Case::Plain,
         "",
         "mark",
         0,
         1,
         "[units]\n\"α-pinene\" = { unit = \"µg/m³\", label = \"α-Pinene\" }\n"},
        {"near 1e-5 ppm, drawn in ppb",
         {series("ISOPRENE", ramp(0.8e-5f, 1.3e-5f))},
         "ppm",
         "ppt",
         0,
         {},
         {"ppb"},
         Case::Plain,
         "",
         "mark",
         0,
         1e3},
        {"far below 1e-6 ppm, drawn in ppt",
         {series("ISOPRENE", ramp(2e-8f, 3.1e-8f))},
         "Concentration (ppm)",
         "side 1",
         0,
         {},
         {"Concentration (ppt)"},
         Case::Plain,
         "",
         "mark",
         0,
         1e6},
        {"far below 1e-6 in a unit of its own",
         {series("ISOPRENE", ramp(2e-8f, 3.1e-8f))},
         "Mixing ratio",
         "side 1",
         0,
         {},
         {"Mixing ratio × 10⁻⁸"},
         Case::Scaled,
         "× 10⁻⁸"},
        {"around 5e7",
         {series("COUNT", ramp(4.6e7f, 5.3e7f))},
         "Particles (1/cm3)",
         "side 1",
         0,
         {},
         {"Particles (1/cm3) × 10⁷"},
         Case::Scaled,
         "× 10⁷"},
        {"constant",
         {series("CO2", std::vector<float>(13, 400.0f))},
         "ppm",
         "side 1",
         0,
         {},
         {},
         Case::Inside},
        {"small noise below zero",
         {series("NO", {-0.001f, 0.2f, 0.4f, 0.5f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f, 0.0f,
                        -0.002f})},
         "ppm",
         "side 1",
         0,
         {},
         {},
         Case::ZeroOnFrame},
        {"eight models without results",
         {series("O3", ramp(0.1f, 0.9f))},
         "ppm",
         "side 1",
         8,
         {},
         {"not drawn, no results given: MOD1; MOD2; MOD3; MOD4; MOD5;", "MOD6; MOD7; MOD8"},
         Case::Plain,
         "",
         "mark",
         3},
        {"a label of 60 characters: in the tooltip, the legend in words",
         {series("O3", ramp(0.1f, 0.9f))},
         "ppm",
         "Side 1 after the second injection of propene and nitric oxide",
         0,
         {},
         {"A Side 1 after the second injection of propene and nitric oxide", "Side 1 (measured)"},
         Case::Plain},
        {"flagged zeros marked",
         {series("O3", zeros_flagged, zero_flags)},
         "ppm",
         "side 1",
         0,
         {},
         {"flagged: Z, C"},
         Case::Plain},
        {"flagged zeros in a gap",
         {series("O3", zeros_flagged, zero_flags)},
         "ppm",
         "side 1",
         0,
         {"--flags", "gap"},
         {"flagged: Z, C"},
         Case::Plain,
         "",
         "gap"},
        {"flagged zeros left out",
         {series("O3", zeros_flagged, zero_flags)},
         "ppm",
         "side 1",
         0,
         {"--flags", "omit"},
         {"flagged points left out: Z, C"},
         Case::Plain,
         "",
         "omit"},
    };
    // One case; a fault that stops it leaves the others to run.
    auto check = [](const Case& c) {
        const pelk::RunDescription d = figure_run(c.channels);
        Site site;
        site.write("RUN1.PKD", pelk::write_pkd(d));
        site.write("RUN1.SPL", plot_file(d, c.ylabel, c.label, c.models));
        if (!c.toml.empty()) site.write("pkdtool.toml", c.toml);
        std::vector<std::string> args = {"plot", "RUN1.SPL", "--run", "RUN1.PKD"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = pkdtool(site, args);
        ASSERT_EQ(r.status, 0) << r.err;
        Picture pic;
        try {
            pic = read_picture(site.read("RUN1.svg"));
        } catch (const std::exception& e) {
            FAIL() << "not well-formed: " << e.what();
        }
        ASSERT_EQ(pic.panels.size(), d.channels.size());
        std::vector<std::string> legends;
        check_picture(pic, legends);
        std::set<std::string> texts;
        // The texts drawn, and the tooltips.
        for (const char* e : {"text", "title"})
            for (const Element* t : all_of(pic.root, e)) texts.insert(t->text);
        std::string shown;
        for (const std::string& l : legends) shown += "\n  " + l;
        for (const std::string& t : c.texts)
            EXPECT_TRUE(texts.count(t)) << "no text: " << t << "\nlegend lines:" << shown;
        if (c.legend_lines != 0) {
            EXPECT_EQ(legends.size(), c.legend_lines);
        }

        const Figure& f = pic.panels[0];
        const std::string flags = c.flags;
        std::vector<Point> want = points_of(d, 0, flags != "mark");
        for (Point& p : want) p.y *= c.scale;
        for (const Element* fr : all_of(*f.g, "g")) {
            if (fr->at("class") == "frame") {
                EXPECT_EQ(std::atof(fr->at("data-scale").c_str()), c.scale);
            }
        }
        std::vector<Point> got;
        const Element* line = f.line("A");
        ASSERT_NE(line, nullptr);
        const Pieces pieces = path_pieces(line->at("d"));
        for (const auto& piece : pieces)
            for (const Point& q : piece) got.push_back(f.data(q));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, f.x_tol()) << "point " << i;
            EXPECT_NEAR(got[i].y, want[i].y, f.y_tol()) << "point " << i;
        }
        // A gap at each flagged point that is not the first or the last.
        EXPECT_EQ(pieces.size(), flags == "gap" ? 4u : 1u);
        std::size_t marks = 0;
        for (const Element* g : all_of(*f.g, "g"))
            if (g->at("class") == "flag") marks += g->children.size();
        EXPECT_EQ(marks, flags == "omit" ? 0 : c.channels[0].flags.size());

        // The frame holds every point; the axis as the case has it.
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const Point& p : want) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
        const std::string yl = f.texts("ylabel")[0]->text;
        switch (c.axis) {
            case Case::Plain:
                EXPECT_LE(f.y[0], lo);
                EXPECT_GE(f.y[1], hi);
                EXPECT_EQ(yl.find("× 10"), std::string::npos) << yl;
                break;
            case Case::Scaled:
                EXPECT_LE(f.y[0], lo);
                EXPECT_GE(f.y[1], hi);
                EXPECT_EQ(yl.substr(yl.size() - c.power.size()), c.power) << yl;
                break;
            case Case::Inside:
                EXPECT_LT(f.y[0], lo);
                EXPECT_GT(f.y[1], hi);
                break;
            case Case::ZeroOnFrame:
                EXPECT_EQ(f.y[0], 0);
                EXPECT_GE(f.y[1], hi);
                break;
        }
        // The data take most of the height: no axis of a range far wider than the values.
        EXPECT_GT(hi - std::min(lo, 0.0), 0.3 * (f.y[1] - f.y[0]));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// ---- a lab site: units of its own, two sides, many models --------------------------------

// 23:00 on day 1 to 03:00 on day 2, every 20 minutes: 13 points across midnight.
std::vector<int32_t> night_times() {
    std::vector<int32_t> t;
    for (int m = 23 * 60; m <= 27 * 60; m += 20)
        t.push_back((1 + m / 1440) * 10000 + (m % 1440) / 60 * 100 + m % 60);
    return t;
}

struct LabSpecies {
    const char* name;
    float from, to;  // a ramp of its values, side 2 at 80 % of side 1
    std::vector<pelk::FlagPair> flags;
};

// The lab's run LAB1 with both sides of every species, its species list, and results for
// every model on each side it is run for (the source names vaduvav writes: LAB1R, LAB1B;
// LAB1A for a run of side 1 only).
void lab_site(const Site& site, const std::vector<LabSpecies>& species,
              const std::vector<std::string>& models, const std::string& toml) {
    pelk::RunDescription d;
    d.HTXT1 = "LAB1";
    d.HTXT2 = "Night run";
    d.NSIDE = 2;
    d.timesets = {pelk::TimeSet{{}, night_times()}};
    d.CLKA = d.timesets[0].times.front();
    d.CLKB = d.timesets[0].times.back();
    std::string list;
    for (const LabSpecies& s : species) {
        list += std::string(s.name) + "\r\n";
        for (int16_t side = 1; side <= 2; ++side) {
            const float k = side == 1 ? 1.0f : 0.8f;
            pelk::Channel c = series(s.name, ramp(s.from, s.from + k * (s.to - s.from)), s.flags);
            c.CHSIDE = side;
            d.channels.push_back(c);
        }
    }
    site.write("MODELING.PRM", "");
    site.write("PLTNAMES.LIS", list);
    site.write("LAB1.PKD", pelk::write_pkd(d));
    if (!toml.empty()) site.write("pkdtool.toml", toml);
    for (std::size_t m = 0; m < models.size(); ++m)
        for (const char* run : {"LAB1R", "LAB1B", "LAB1A"}) {
            std::string csv = "minutes";
            for (const LabSpecies& s : species) csv += std::string(",") + s.name;
            csv += "\n";
            for (int t = 0; t <= 240; t += 60) {
                csv += std::to_string(t);
                for (const LabSpecies& s : species) {
                    const double v = s.from + (s.to - s.from) * t / 240.0 * (1 + 0.01 * (m + 1));
                    char buf[32];
                    std::snprintf(buf, sizeof buf, ",%.9g", v);
                    csv += buf;
                }
                csv += "\n";
            }
            site.write(std::string(run) + "_" + models[m] + ".csv", csv);
        }
}

// A drawn series: its key, the legend's words, its stroke and dashes.
struct Drawn {
    std::string key, words, stroke, dash;
};

std::vector<Drawn> drawn_series(const Figure& f) {
    std::map<std::string, std::string> words;
    for (const Element* g : all_of(*f.g, "g"))
        if (g->at("class") == "entry")
            for (const Element& t : g->children)
                if (t.name == "text") words.emplace(g->at("data-key"), t.text);
    std::vector<Drawn> out;
    for (const Element* p : all_of(*f.g, "path"))
        if (p->at("class") == "line" && !p->at("data-key").empty())
            out.push_back({p->at("data-key"), words[p->at("data-key")], p->at("stroke"),
                           p->at("stroke-dasharray")});
    return out;
}

const Element* frame_of(const Figure& f) {
    for (const Element* g : all_of(*f.g, "g"))
        if (g->at("class") == "frame") return g;
    return nullptr;
}

const char* const LAB_TOML =
    "[units]\n"
    "TEMP = { unit = \"K\", label = \"Temperature\" }\n"
    "OH = { unit = \"molecule cm⁻³\" }\n"
    "[flags]\n"
    "CA = \"calibration\"\n";

// Each panel of the lab's figures: its unit, label and scale, its axis, and the look of
// every series: one colour per model in every panel and on both sides, the side told by the
// dash, no model in a measured series' colour, no two series of a panel alike.
TEST(LabFigures, EachPanelItsUnitAndScaleAndEachModelOneLook) {
    const std::vector<LabSpecies> species = {
        {"O3", 0.02f, 0.1f, {{3, "CA"}, {9, "QC"}}},
        {"TEMP", 295, 300, {}},
        {"OH", 4.6e7f, 5.3e7f, {}},
        {"N2O5", 0.8e-5f, 1.3e-5f, {}},
        {"NO3", 2e-7f, 6e-7f, {}},
    };
    struct Panel {
        const char* species;
        const char* unit;
        const char* ylabel;
        double scale;
        bool zero;  // 0 on the axis (a concentration); else the axis fits the values
    };
    const Panel panels[] = {
        {"O3", "ppm", "Concentration (ppm)", 1, true},
        {"TEMP", "K", "Temperature (K)", 1, false},
        {"OH", "molecule cm⁻³", "OH (molecule cm⁻³) × 10⁷", 1, false},
        {"N2O5", "ppb", "Concentration (ppb)", 1e3, true},
        {"NO3", "ppt", "Concentration (ppt)", 1e6, true},
    };
    struct Case {
        const char* name;
        std::vector<std::string> vaduvav;  // the run identifier and the models
        std::vector<std::string> models;
        std::vector<std::string> legend;  // of the O3 panel, in order
    };
    const Case cases[] = {
        {"two models on two sides",
         {"LAB1", "BASE", "LOWNOX"},
         {"BASE", "LOWNOX"},
         {"Side 1 (measured)", "Side 2 (measured)", "BASE", "LOWNOX", "BASE, side 2",
          "LOWNOX, side 2", "flagged: CA (calibration), QC"}},
        {"seven models on one side",
         {"LAB1A", "M1", "M2", "M3", "M4", "M5", "M6", "M7"},
         {"M1", "M2", "M3", "M4", "M5", "M6", "M7"},
         {"Side 1 (measured)", "M1", "M2", "M3", "M4", "M5", "M6", "M7",
          "flagged: CA (calibration), QC"}},
        {"eight models on one side",
         {"LAB1A", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"},
         {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"},
         {"Side 1 (measured)", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8",
          "flagged: CA (calibration), QC"}},
    };
    const std::set<std::string> measured_colours(std::begin(pkdtool::MEASURED_COLOURS),
                                                 std::end(pkdtool::MEASURED_COLOURS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        lab_site(site, species, c.models, LAB_TOML);
        ASSERT_EQ(site.run(c.vaduvav).status, 0);
        const std::string spl = c.vaduvav[0] + ".SPL";
        const RunResult r = pkdtool(site, {"plot", spl, "--calc-dir", ".", "-o", "lab.svg"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("pkdtool.toml"), std::string::npos) << r.err;
        Picture pic;
        try {
            pic = read_picture(site.read("lab.svg"));
        } catch (const std::exception& e) {
            FAIL() << "not well-formed: " << e.what();
        }
        std::vector<std::string> legends;
        check_picture(pic, legends);
        ASSERT_EQ(pic.panels.size(), std::size(panels));
        std::map<std::string, std::string> colour_of_model;  // across panels and sides
        for (std::size_t i = 0; i < pic.panels.size(); ++i) {
            const Figure& f = pic.panels[i];
            const Panel& want = panels[i];
            SCOPED_TRACE(want.species);
            ASSERT_EQ(f.g->at("data-species"), want.species);
            const Element* fr = frame_of(f);
            ASSERT_NE(fr, nullptr);
            EXPECT_EQ(fr->at("data-unit"), want.unit);
            EXPECT_EQ(std::atof(fr->at("data-scale").c_str()), want.scale);
            ASSERT_EQ(f.texts("ylabel").size(), 1u);
            EXPECT_EQ(f.texts("ylabel")[0]->text, want.ylabel);
            // The axis: 0 on a concentration's; the values with a margin on another's, their
            // rise taking most of its height.
            const LabSpecies& sp = species[i];
            const double hi = sp.to * want.scale * 1.6;
            if (want.zero) {
                EXPECT_EQ(f.y[0], 0);
            } else {
                EXPECT_GT(f.y[0], 0.9 * sp.from);
                EXPECT_LT(f.y[0], sp.from);
                EXPECT_GT(sp.to - sp.from, 0.5 * (f.y[1] - f.y[0]));
            }
            EXPECT_GE(f.y[1], sp.to * want.scale);
            EXPECT_LT(f.y[1], hi);
            // The looks of the panel's series.
            std::set<std::pair<std::string, std::string>> looks;
            for (const Drawn& d : drawn_series(f)) {
                SCOPED_TRACE(d.key + " " + d.words);
                EXPECT_TRUE(looks.insert({d.stroke, d.dash}).second) << "looks like another";
                const bool measured = d.key == "A" || d.key == "B";
                if (measured) {
                    EXPECT_EQ(d.words, d.key == "A" ? "Side 1 (measured)" : "Side 2 (measured)");
                    EXPECT_TRUE(measured_colours.count(d.stroke));
                    EXPECT_EQ(d.dash, "");
                    continue;
                }
                EXPECT_FALSE(measured_colours.count(d.stroke)) << "a measured series' colour";
                const bool side2 = d.words.ends_with(", side 2");
                const std::string model = d.words.substr(0, d.words.size() - (side2 ? 8 : 0));
                const auto [at, fresh] = colour_of_model.emplace(model, d.stroke);
                EXPECT_EQ(at->second, d.stroke) << "the model's colour elsewhere";
                EXPECT_EQ(d.dash,
                          pkdtool::DASHES[pkdtool::model_dash(
                              side2 ? 2 : 1,
                              static_cast<int>(std::find(c.models.begin(), c.models.end(), model) -
                                               c.models.begin()))]);
            }
            const std::size_t sides = c.vaduvav[0] == "LAB1" ? 2 : 1;
            EXPECT_EQ(drawn_series(f).size(), sides * (1 + c.models.size()));
        }
        EXPECT_EQ(colour_of_model.size(), c.models.size());
        // The O3 panel's legend: words, no plot-file keys; the flag line names the meanings
        // the site file gives.
        std::vector<std::string> o3;
        for (const Element* t : pic.panels[0].texts("legend")) o3.push_back(t->text);
        EXPECT_EQ(o3, c.legend);
        EXPECT_TRUE(pic.panels[0].texts("key").empty());
    }
}

// The sizes a journal asks for: a width, a font size, the PNG's resolution, a PDF on sheets.
TEST(LabFigures, SizesAJournalAsksFor) {
    Site site;
    lab_site(site,
             {{"O3", 0.02f, 0.1f, {}},
              {"NO", 0.05f, 0.01f, {}},
              {"NO2", 0.03f, 0.05f, {}},
              {"TEMP", 295, 300, {}},
              {"OH", 4.6e7f, 5.3e7f, {}},
              {"HONO", 0.001f, 0.002f, {}},
              {"N2O5", 0.8e-5f, 1.3e-5f, {}}},
             {"BASE"}, "");
    ASSERT_EQ(site.run({"LAB1", "BASE"}).status, 0);
    auto draw = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"plot", "LAB1.SPL", "--calc-dir", "."};
        args.insert(args.end(), more.begin(), more.end());
        return pkdtool(site, args);
    };
    auto be32 = [](const std::string& b, std::size_t at) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    struct Svg {
        const char* width;
        double font_pt;
        double px;  // the picture's width in CSS pixels
        int columns;
    };
    const Svg svgs[] = {
        {nullptr, 9, 1344, 3},  // the default: three columns of 440 pixels
        {"180mm", 9, 180 / 25.4 * 96, 2},
        {"17.8cm", 7, 178 / 25.4 * 96, 3},
        {"3.5in", 6, 3.5 * 96, 1},
        {"1000px", 9, 1000, 3},
    };
    for (const Svg& c : svgs) {
        SCOPED_TRACE(c.width ? c.width : "default");
        std::vector<std::string> args = {"-o", "s.svg", "--font-size", std::to_string(c.font_pt)};
        if (c.width) args.insert(args.end(), {"--width", c.width});
        const RunResult r = draw(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture pic = read_picture(site.read("s.svg"));
        EXPECT_NEAR(pic.width, c.px, 0.001);
        // The text of 12 of the picture's own pixels is font_pt points at its size.
        const std::vector<double> box = numbers(pic.root.at("viewBox"));
        ASSERT_EQ(box.size(), 4u);
        EXPECT_NEAR(pic.width / box[2] * 12 * 72 / 96, c.font_pt, 1e-3);
        EXPECT_NEAR(pic.height / box[3], pic.width / box[2], 1e-4);
        std::set<double> lefts;
        for (const Figure& f : pic.panels) lefts.insert(f.area[0]);
        EXPECT_EQ(lefts.size(), static_cast<std::size_t>(c.columns));
        std::vector<std::string> legends;
        check_picture(pic, legends);
    }
    // A width that holds no column of panels at the font size asked draws nothing.
    RunResult narrow = draw({"-o", "n.svg", "--width", "50mm"});
    EXPECT_EQ(narrow.status, 2);
    EXPECT_NE(narrow.err.find("holds no panel at 9 pt"), std::string::npos) << narrow.err;
    EXPECT_FALSE(site.exists("n.svg"));
    EXPECT_EQ(draw({"-o", "n.svg", "--width", "50mm", "--font-size", "4"}).status, 0);
    // A PNG at the width asked, with its resolution; a PDF on A4 sheets, or one page.
    RunResult r = draw({"-o", "w.png", "--width", "180mm", "--dpi", "300"});
    if (r.status == 2 && r.err.find("built without librsvg") != std::string::npos)
        GTEST_SKIP() << "this pkdtool renders no PNG or PDF";
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = site.read("w.png");
    EXPECT_EQ(be32(png, 16), static_cast<uint32_t>(std::lround(180 / 25.4 * 300)));
    ASSERT_EQ(png.substr(37, 4), "pHYs");
    EXPECT_EQ(be32(png, 41), static_cast<uint32_t>(std::lround(300 / 0.0254)));
    EXPECT_EQ(be32(png, 45), be32(png, 41));
    EXPECT_EQ(png[49], 1);  // per metre
    // A sheet holds the rows of panels that fit inside its margins of 10 mm, at least one;
    // a page is never cut inside a row.
    struct Pdf {
        std::vector<std::string> args;
        const char* page;         // nullptr: one page of the picture's size
        double sheet_w, sheet_h;  // in points
        const char* box;          // the MediaBox of every page
    };
    const Pdf pdfs[] = {
        {{"--columns", "1"},
         "a4",
         595.275591,
         841.889764,
         "/MediaBox [ 0 0 595.275591 841.889764 ]"},
        {{"--columns", "1"}, "letter", 612, 792, "/MediaBox [ 0 0 612 792 ]"},
        {{"--columns", "3", "--width", "180mm"},
         "a4",
         595.275591,
         841.889764,
         "/MediaBox [ 0 0 595.275591 841.889764 ]"},
        {{"--columns", "1"}, nullptr, 0, 0, nullptr},
    };
    for (const Pdf& c : pdfs) {
        SCOPED_TRACE(c.page ? c.page : "no page");
        std::vector<std::string> args = {"-o", "f.pdf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.page) args.insert(args.end(), {"--page", c.page});
        r = draw(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string pdf = site.read("f.pdf");
        std::size_t pages = 0, boxes = 0;
        for (std::size_t at = pdf.find("/Type /Page "); at != std::string::npos;
             at = pdf.find("/Type /Page ", at + 1))
            ++pages;
        // The pages the rows of the same picture as SVG make.
        std::vector<std::string> svg_args = {"-o", "f.svg"};
        svg_args.insert(svg_args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(draw(svg_args).status, 0);
        const Picture pic = read_picture(site.read("f.svg"));
        std::set<double> row_tops;
        for (const Figure& f : pic.panels) row_tops.insert(f.area[1]);
        std::size_t want = 1;
        if (c.page) {
            const double scale = pic.width / pic.view_width;  // CSS pixels per own pixel
            const double margin = 10 / 25.4 * 72;
            const double fit = std::min(1.0, (c.sheet_w - 2 * margin) / (pic.width * 0.75));
            const double room = (c.sheet_h - 2 * margin) / fit / 0.75 / scale;
            std::vector<double> cuts(row_tops.begin(), row_tops.end());
            cuts[0] = 0;
            cuts.push_back(pic.height / scale);
            for (std::size_t from = 0, to = 1; to < cuts.size(); ++to)
                if (to + 1 < cuts.size() && cuts[to + 1] - cuts[from] > room) {
                    ++want;
                    from = to;
                }
        }
        EXPECT_EQ(pages, want);
        if (c.page) {
            EXPECT_GT(pages, 1u);
        }
        if (c.box) {
            for (std::size_t at = pdf.find(c.box); at != std::string::npos;
                 at = pdf.find(c.box, at + 1))
                ++boxes;
            EXPECT_EQ(boxes, pages);
        }
    }
}

// ---- the same picture in SVG, PNG and PDF ------------------------------------------------

// A picture as pixels, each red, green and blue over a white page.
struct Raster {
    std::size_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(std::size_t x, std::size_t y) const { return &rgb[(y * width + x) * 3]; }
};

// A PNG of 8 or 16 bits per sample (a palette of 8), not interlaced, decoded; a message in
// error for any other.
std::optional<Raster> decode_png(const std::string& png, std::string& error) {
#ifdef TESTS_HAVE_ZLIB
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        error = "no PNG signature";
        return std::nullopt;
    }
    auto be32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    Raster r;
    int type = -1;
    std::size_t depth = 1;  // bytes per sample
    std::string data, palette;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t n = be32(at);
        const std::string kind = png.substr(at + 4, 4);
        if (at + 12 + n > png.size()) break;
        const std::string body = png.substr(at + 8, n);
        if (kind == "IHDR") {
            r.width = be32(at + 8);
            r.height = be32(at + 12);
            type = static_cast<unsigned char>(body[9]);
            depth = body[8] == 16 && type != 3 ? 2 : 1;
            if ((body[8] != 8 && depth != 2) || body[12] != 0) {
                error = "not 8 or 16 bits per sample, or interlaced";
                return std::nullopt;
            }
        } else if (kind == "PLTE") {
            palette = body;
        } else if (kind == "IDAT") {
            data += body;
        }
        at += 12 + n;
    }
    const std::size_t channels = type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4;
    if (type < 0 || type == 1 || type == 5 || type > 6) {
        error = "no IHDR of a known colour type";
        return std::nullopt;
    }
    const std::size_t pixel = channels * depth;  // bytes
    const std::size_t stride = r.width * pixel;
    std::vector<uint8_t> raw((stride + 1) * r.height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) !=
            Z_OK ||
        size != raw.size()) {
        error = "the image data does not inflate to its rows";
        return std::nullopt;
    }
    // The rows unfiltered in place (each filter works on the bytes of the pixel before and
    // of the row above, as they are after unfiltering).
    for (std::size_t y = 0; y < r.height; ++y) {
        uint8_t* row = &raw[y * (stride + 1) + 1];
        const uint8_t* up = y > 0 ? row - (stride + 1) : nullptr;
        const int filter = row[-1];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= pixel ? row[i - pixel] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= pixel ? up[i - pixel] : 0;
            int add = 0;
            if (filter == 1) add = a;
            if (filter == 2) add = b;
            if (filter == 3) add = (a + b) / 2;
            if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            row[i] = static_cast<uint8_t>(row[i] + add);
        }
    }
    r.rgb.resize(r.width * r.height * 3);
    for (std::size_t y = 0; y < r.height; ++y)
        for (std::size_t x = 0; x < r.width; ++x) {
            const uint8_t* px = &raw[y * (stride + 1) + 1 + x * pixel];
            uint8_t p[4] = {};  // the samples' high bytes
            for (std::size_t k = 0; k < channels; ++k) p[k] = px[k * depth];
            uint8_t rgb[3] = {p[0], p[0], p[0]};
            int alpha = 255;
            if (type == 3 && std::size_t(p[0]) * 3 + 2 < palette.size())
                for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(palette[p[0] * 3 + k]);
            if (type == 2 || type == 6)
                for (int k = 0; k < 3; ++k) rgb[k] = p[k];
            if (type == 4) alpha = p[1];
            if (type == 6) alpha = p[3];
            for (int k = 0; k < 3; ++k)
                r.rgb[(y * r.width + x) * 3 + k] =
                    static_cast<uint8_t>((rgb[k] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    return r;
#else
    (void)png;
    error = "the tests were built without zlib (Debian package zlib1g-dev)";
    return std::nullopt;
#endif
}

// A binary PPM (P6, as pdftoppm writes it) of 255 levels.
std::optional<Raster> decode_ppm(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    Raster r;
    if (!(in >> magic >> r.width >> r.height >> max) || magic != "P6" || max != 255)
        return std::nullopt;
    in.get();
    r.rgb.resize(r.width * r.height * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(r.rgb.size())) return std::nullopt;
    return r;
}

// "#RRGGBB" as three numbers.
std::array<int, 3> colour(const std::string& hex) {
    const unsigned long v = std::strtoul(hex.c_str() + 1, nullptr, 16);
    return {static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255),
            static_cast<int>(v & 255)};
}

// Whether a pixel within radius (pixels of the raster) of (x, y) is of the colour, give or
// take what smoothing the edges leaves.
bool near_colour(const Raster& r, double x, double y, double radius, std::array<int, 3> c) {
    const long r0 = std::lround(std::ceil(radius));
    for (long dy = -r0; dy <= r0; ++dy)
        for (long dx = -r0; dx <= r0; ++dx) {
            if (dx * dx + dy * dy > radius * radius) continue;
            const long px = std::lround(x) + dx, py = std::lround(y) + dy;
            if (px < 0 || py < 0 || px >= static_cast<long>(r.width) ||
                py >= static_cast<long>(r.height))
                continue;
            const uint8_t* p = r.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py));
            if (std::abs(p[0] - c[0]) <= 40 && std::abs(p[1] - c[1]) <= 40 &&
                std::abs(p[2] - c[2]) <= 40)
                return true;
        }
    return false;
}

// Whether c is a shade of own towards the white page, as the smoothed edge of a line of
// colour own shows (the grey of side 2's measured series is a shade of side 1's black).
bool shade_of(std::array<int, 3> c, std::array<int, 3> own) {
    std::size_t widest = 0;
    for (std::size_t k = 1; k < 3; ++k)
        if (255 - own[k] > 255 - own[widest]) widest = k;
    if (own[widest] == 255) return false;
    const double t = std::clamp((c[widest] - own[widest]) / (255.0 - own[widest]), 0.0, 1.0);
    for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(c[k] - (own[k] + t * (255 - own[k]))) > 40) return false;
    return true;
}

// The words of a text, as a sorted list.
std::vector<std::string> sorted_words(const std::string& text) {
    std::vector<std::string> w;
    std::istringstream in(text);
    for (std::string s; in >> s;) w.push_back(s);
    std::sort(w.begin(), w.end());
    return w;
}

// One call's arguments drawn as SVG, PNG and PDF show the same picture: the PDF's text layer
// holds the words of every text of the SVG, and the PNG and the PDF (rasterised) show each
// panel's frame where the SVG has it and each series in its colour along its own line, more
// often than any other series' colour there (but a shade of its own).
TEST(SamePicture, SvgPngAndPdfOfOneCallShowTheSame) {
    Site site;
    if (site.run_program("sh", {"-c", "command -v pdftotext && command -v pdftoppm"}).status != 0)
        GTEST_SKIP() << "pdftotext and pdftoppm (Debian package poppler-utils) are not installed";
    lab_site(site,
             {{"O3", 0.02f, 0.1f, {{3, "CA"}, {9, "QC"}}},
              {"TEMP", 295, 300, {}},
              {"OH", 4.6e7f, 5.3e7f, {}},
              {"NO3", 2e-7f, 6e-7f, {}}},
             {"BASE", "FAST"}, LAB_TOML);
    // The models far apart, so that their lines do not cover each other.
    for (const char* run : {"LAB1R", "LAB1B"})
        for (const auto& [model, k] : {std::pair{"BASE", 0.6}, std::pair{"FAST", 1.4}}) {
            std::string csv = "minutes,O3,TEMP,OH,NO3\n";
            for (int t = 0; t <= 240; t += 60) {
                char buf[160];
                const double f = t / 240.0 * k;
                std::snprintf(buf, sizeof buf, "%d,%.9g,%.9g,%.9g,%.9g\n", t, 0.02 + 0.08 * f,
                              295 + 5 * f, 4.6e7 + 0.7e7 * f, 2e-7 + 4e-7 * f);
                csv += buf;
            }
            site.write(std::string(run) + "_" + model + ".csv", csv);
        }
    ASSERT_EQ(site.run({"LAB1", "BASE", "FAST"}).status, 0);
    // The same arguments but the file (an SVG has no resolution).
    const std::vector<std::string> args = {"plot",    "LAB1.SPL", "--calc-dir", ".",
                                           "--notes", "--width",  "180mm"};
    for (const std::string out : {"p.svg", "p.png", "p.pdf"}) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-o", out});
        if (out != "p.svg") a.insert(a.end(), {"--dpi", "300"});
        const RunResult r = pkdtool(site, a);
        if (r.status == 2 && r.err.find("built without librsvg") != std::string::npos)
            GTEST_SKIP() << "this pkdtool renders no PNG or PDF";
        ASSERT_EQ(r.status, 0) << out << ": " << r.err;
    }
    const Picture pic = read_picture(site.read("p.svg"));
    ASSERT_EQ(pic.panels.size(), 4u);

    // The texts: every word of the SVG's texts in the PDF's text layer, and no other.
    std::string svg_text;
    for (const Element* t : all_of(pic.root, "text")) svg_text += t->text + "\n";
    const RunResult pdf_text = site.run_program("pdftotext", {"-raw", "p.pdf", "-"});
    ASSERT_EQ(pdf_text.status, 0) << pdf_text.err;
    EXPECT_EQ(sorted_words(pdf_text.out), sorted_words(svg_text));
    EXPECT_NE(svg_text.find("calibration"), std::string::npos);  // the flag line's meaning

    // The pixels: the PNG, and the PDF rasterised at the same resolution.
    std::string error;
    const std::optional<Raster> png = decode_png(site.read("p.png"), error);
    if (!png && error.find("without zlib") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_TRUE(png) << error;
    const RunResult ppm = site.run_program("pdftoppm", {"-r", "300", "p.pdf", "page"});
    ASSERT_EQ(ppm.status, 0) << ppm.err;
    std::string ppm_name;
    for (const std::string& n : site.list())
        if (n.starts_with("page") && n.ends_with(".ppm")) ppm_name = n;
    ASSERT_FALSE(ppm_name.empty()) << "pdftoppm wrote no page";
    const std::optional<Raster> pdf = decode_ppm(site.read(ppm_name));
    ASSERT_TRUE(pdf) << ppm_name << " is no PPM";
    // A pixel of the picture's own is this many of the raster's.
    const double scale = pic.width / pic.view_width * 300 / 96;
    for (const auto& [form, raster] : {std::pair{"PNG", &*png}, std::pair{"PDF", &*pdf}}) {
        SCOPED_TRACE(form);
        EXPECT_NEAR(static_cast<double>(raster->width), pic.width * 300 / 96, 1);
        EXPECT_NEAR(static_cast<double>(raster->height), pic.height * 300 / 96, 1);
        std::size_t series = 0;
        for (const Figure& f : pic.panels) {
            SCOPED_TRACE(f.g->at("data-species"));
            // The frame: its top and left edges in the frame's colour, the middle of the
            // plot area not in that colour unless a line crosses it.
            const std::array<int, 3> frame = colour("#444444");
            EXPECT_TRUE(near_colour(*raster, (f.box[0] + f.box[2] / 2) * scale, f.box[1] * scale,
                                    1.5, frame));
            EXPECT_TRUE(near_colour(*raster, f.box[0] * scale, (f.box[1] + f.box[3] / 2) * scale,
                                    1.5, frame));
            // Each series: points every 2 pixels along its line within the plot area.
            std::vector<Drawn> drawn = drawn_series(f);
            std::vector<std::vector<Point>> along(drawn.size());
            for (std::size_t k = 0; k < drawn.size(); ++k) {
                const Element* line = nullptr;
                for (const Element* p : all_of(*f.g, "path"))
                    if (p->at("class") == "line" && p->at("data-key") == drawn[k].key) line = p;
                ASSERT_NE(line, nullptr);
                for (const std::vector<Point>& piece : path_pieces(line->at("d")))
                    for (std::size_t i = 1; i < piece.size(); ++i) {
                        const Point a = piece[i - 1], b = piece[i];
                        const double len = std::hypot(b.x - a.x, b.y - a.y);
                        for (double s = 0; s < len; s += 2) {
                            const Point q{a.x + (b.x - a.x) * s / len, a.y + (b.y - a.y) * s / len};
                            if (q.x > f.box[0] + 2 && q.x < f.box[0] + f.box[2] - 2 &&
                                q.y > f.box[1] + 2 && q.y < f.box[1] + f.box[3] - 2)
                                along[k].push_back(q);
                        }
                    }
            }
            for (std::size_t k = 0; k < drawn.size(); ++k) {
                SCOPED_TRACE(drawn[k].key + " " + drawn[k].words + " " + drawn[k].stroke);
                ASSERT_GE(along[k].size(), 20u);
                auto hits = [&](const std::string& stroke) {
                    std::size_t n = 0;
                    for (const Point& q : along[k])
                        n += near_colour(*raster, q.x * scale, q.y * scale, 1.2 * scale,
                                         colour(stroke));
                    return n;
                };
                const std::size_t own = hits(drawn[k].stroke);
                EXPECT_GE(own * 4, along[k].size()) << own << " of " << along[k].size();
                for (std::size_t j = 0; j < drawn.size(); ++j) {
                    if (drawn[j].stroke == drawn[k].stroke ||
                        shade_of(colour(drawn[j].stroke), colour(drawn[k].stroke)))
                        continue;
                    EXPECT_GT(own, hits(drawn[j].stroke)) << "the colour of " << drawn[j].key;
                }
                ++series;
            }
        }
        EXPECT_GE(series, 4u * 3);  // measured, BASE and FAST at least, in each panel
    }
}

}  // namespace
