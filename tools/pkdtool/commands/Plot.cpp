// plot: draws a plot file as one SVG picture (or PNG or PDF rendered from it), or each of
// many plot files into a directory. The run of its data source is opened as
// vaduvav opens it (the PKD= prefix of MODELING.PRM, backslashes, letter case) and read by
// the program's reader; model results come from CSV files given on the command line or found
// in a directory (ModelResults.h).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "recio/Text.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/commands/CommandOutput.h"
#include "tools/pkdtool/commands/PlotFigure.h"
#include "tools/pkdtool/commands/PlotFileOptions.h"
#include "tools/pkdtool/figure/FigureSize.h"
#include "tools/pkdtool/figure/PanelGeometry.h"
#include "tools/pkdtool/figure/Render.h"
#include "tools/pkdtool/figure/Svg.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/io/ReplacedFile.h"
#include "tools/pkdtool/plotfile/LoadedPlot.h"
#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/plotfile/PlotRun.h"
#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/run/ChannelNames.h"
#include "tools/pkdtool/run/LoadedRun.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/run/Notes.h"
#include "tools/pkdtool/site/SiteFile.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// The most points (measured and modelled, of every series drawn) one picture holds: a panel's
// points are held while it is drawn, and each is a few dozen bytes of the picture.
constexpr std::size_t MAX_DRAWN_POINTS = 10000000;

// The shortest form that reads back as the same double.
std::string shortest(double v) {
    char buf[32];
    return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
}

// Points 1 to the measured count, broken where the value is missing or no finite number
// (and at flagged points in a gap). minutes holds the minutes of the times of the
// channel's time set. Without points, only the flags are taken (for the legend).
void measured_curve(const pelk::RunRecord& run, int16_t c, std::span<const int16_t> minutes,
                    FlagMode mode, const TextDecoder& text, bool points, Curve& k) {
    const int n = measured_points(run, c);
    std::vector<XY> piece;
    auto end_piece = [&] {
        if (!piece.empty()) k.pieces.push_back(std::move(piece));
        piece.clear();
    };
    for (int p = 1; p <= n; ++p) {
        const float v = run.CHVAL(p, c);
        if (is_missing(v) || !std::isfinite(v)) {
            end_piece();
            continue;
        }
        const int16_t m = minutes[static_cast<std::size_t>(p - 1)];
        const XY at{static_cast<double>(m), static_cast<double>(v)};
        if (const std::string_view flag = trimmed(run.CHFLAG(p, c).view()); !flag.empty()) {
            std::string code = text.utf8(flag);
            if (mode == FlagMode::Omit) {
                if (std::find(k.left_out.begin(), k.left_out.end(), code) == k.left_out.end())
                    k.left_out.push_back(std::move(code));
                continue;
            }
            k.flags.push_back({at, std::move(code), m, v});
            if (mode == FlagMode::Gap) {
                end_piece();
                continue;
            }
        }
        if (!points) continue;
        if (piece.empty())
            piece.reserve(static_cast<std::size_t>(n) - static_cast<std::size_t>(p) + 1);
        piece.push_back(at);
    }
    end_piece();
}

// Of each piece of a line, only the points it needs to stay within tolerance pixels of
// every point left out (the points kept by Douglas and Peucker's rule, in the panel's pixels
// f): a smooth model line of a hundred rows keeps a few dozen.
void simplify_curve(Curve& k, const PanelGeometry& f, double tolerance) {
    for (std::vector<XY>& piece : k.pieces) {
        if (piece.size() < 3) continue;
        std::vector<XY> at(piece.size());  // in pixels
        for (std::size_t i = 0; i < piece.size(); ++i) at[i] = {f.px(piece[i].x), f.py(piece[i].y)};
        std::vector<bool> keep(piece.size(), false);
        keep.front() = keep.back() = true;
        std::vector<std::pair<std::size_t, std::size_t>> spans = {{0, piece.size() - 1}};
        while (!spans.empty()) {
            const auto [i, j] = spans.back();
            spans.pop_back();
            const double dx = at[j].x - at[i].x, dy = at[j].y - at[i].y;
            const double len = std::hypot(dx, dy);
            double worst = -1;
            std::size_t w = i;
            for (std::size_t m = i + 1; m < j; ++m) {
                const double ex = at[m].x - at[i].x, ey = at[m].y - at[i].y;
                const double d = len > 0 ? std::fabs(dx * ey - dy * ex) / len : std::hypot(ex, ey);
                if (d > worst) worst = d, w = m;
            }
            if (worst > tolerance) {
                keep[w] = true;
                spans.emplace_back(i, w);
                spans.emplace_back(w, j);
            }
        }
        std::size_t n = 0;
        for (std::size_t i = 0; i < piece.size(); ++i)
            if (keep[i]) piece[n++] = piece[i];
        piece.resize(n);
    }
}

void model_curve(const ModelTable& t, std::size_t col, Curve& k) {
    std::vector<XY> piece;
    for (std::size_t r = 0; r < t.minutes.size(); ++r) {
        const double v = t.columns[col][r];
        if (!std::isfinite(v)) {
            if (!piece.empty()) k.pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        piece.push_back({t.minutes[r], v});
    }
    if (!piece.empty()) k.pieces.push_back(std::move(piece));
}

using Options = PlotOptions;

bool width_option(const std::string& value, std::optional<double>& width, std::string& error) {
    width = length_in_px(value);
    if (!width) error = "--width takes a length such as 180mm, 17.8cm, 7in or 1000px";
    return width.has_value();
}

bool font_size_option(const std::string& value, std::optional<double>& font_pt,
                      std::string& error) {
    double pt = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pt);
    if (ec != std::errc() || end != value.data() + value.size() || !(pt >= MIN_FONT_PT) ||
        !(pt <= MAX_FONT_PT)) {
        error = "--font-size takes points from 4 to 72";
        return false;
    }
    font_pt = pt;
    return true;
}

bool page_option(const std::string& value, std::optional<Paper>& paper, std::string& error) {
    paper = paper_named(value);
    if (!paper) error = "--page takes a4 or letter";
    return paper.has_value();
}

constexpr auto PLOT_OPTIONS = join(
    std::array{
        output_row<Options>("OUT", "OUT.svg, OUT.png or OUT.pdf; DIR/ for a figure per plot file"),
        choice<&Options::format, FigureForm::Svg, FigureForm::Png, FigureForm::Pdf>(
            "format", "svg|png|pdf", "takes", "the form of standard output and DIR/ (default svg)"),
        number<&Options::dpi, MIN_DPI, MAX_DPI>("dpi", "N",
                                                "the resolution of a PNG (default 150)"),
        taken<&Options::width, width_option>(
            "width", "LENGTH", "the figure's width: 180mm, 17.8cm, 7in or 1000px", false),
        taken<&Options::font_pt_given, font_size_option>(
            "font-size", "PT", "the size of its text in points (default 9)", false),
        taken<&Options::paper, page_option>(
            "page", "a4|letter", "a PDF taller than the sheet on sheets of this paper", false),
    },
    std::array{run_row<Options>()},
    model_results_rows<Options>("the model series of a source (repeatable)",
                                "draw only this block (repeatable)"),
    std::array{
        choice<&Options::flags, FlagMode::Mark, FlagMode::Gap, FlagMode::Omit>(
            "flags", "mark|gap|omit", "takes",
            "flagged points marked, marked in a gap, or left out"),
        number<&Options::columns_given, 1, MAX_COLUMNS>(
            "columns", "N", "panels side by side (default 3, fewer when there are fewer)"),
        flag<&Options::notes_given>(
            "notes", 0, "the legend names the model series not drawn (default: in SVG)"),
        site_row<&Options::site_file>(),
        encoding_row<Options>(),
        quiet_note_row<Options>(),
    });

class Plotter {
public:
    Plotter(const Options& o, LoadedPlotFile& f) : o_(o), f_(f), spl_(f.spl()), text_(f.text()) {
        // One look per model: its number in the order the models first appear, the same on
        // both sides and in every panel (a model named twice for one side, as only a plot
        // file edited by hand has it, is two models).
        std::vector<std::pair<std::string, int>> seen;  // each model's name and sides (bits)
        for (const auto& [n, src] : spl_.models) {
            const std::string name = model_name(src.text);
            const int side = source_side(src.text);
            std::size_t i = 0;
            while (i < seen.size() && !(same_text(seen[i].first, name) && !(seen[i].second & side)))
                ++i;
            if (i == seen.size()) seen.emplace_back(name, 0);
            seen[i].second |= side;
            models_[n] = {static_cast<int>(i), text_.utf8(name), side};
        }
    }

    // False when an input is bad; the messages are out.
    bool prepare() {
        const std::vector<bool> found = f_.blocks_named(o_.species);
        if (std::find(found.begin(), found.end(), false) != found.end()) return false;
        if (spl_.xmin && spl_.xmax && !(*spl_.xmin < *spl_.xmax))
            message(o_.file, "#XMIN " + shortest(*spl_.xmin) + " is not below #XMAX " +
                                 shortest(*spl_.xmax) + ": the range of the data is drawn");
        if (!f_.load_results(o_.calc, o_.calc_dir, "plot", "not drawn")) return false;
        if (!o_.calc.empty() || !o_.calc_dir.empty()) no_results_at_all();
        if (!f_.wanted_data(o_.species)) return true;
        if (const auto d1 = spl_.runs.find(1); !o_.run.empty() && d1 != spl_.runs.end() &&
                                               !same_text(run_of_file(o_.run), d1->second.text))
            warn(o_.file, d1->second.line,
                 "--run " + o_.run + " is not the run this line names, " +
                     text_.utf8(d1->second.text) + ": the series are drawn from " + o_.run);
        return f_.load_run(o_.run);
    }

    // Results were given, but no model series of the figure has any: one warning.
    void no_results_at_all() const {
        bool models = false;
        for (const SplBlock& b : spl_.blocks) {
            if (!wanted(b)) continue;
            for (const SplSeries& s : b.series) {
                if (s.kind != SplSeries::Kind::Model) continue;
                models = true;
                if (f_.results().column(s.source, s.name, text_).lack == ModelResults::Lack::None)
                    return;
            }
        }
        if (models)
            message(o_.file,
                    "no model series of the figure has results: none is drawn (the legends say "
                    "why)");
    }

    // The site file's entries that name no block of the plot file, and no flag of its run.
    void warn_site() const {
        if (o_.site.path.empty()) return;
        std::vector<std::string> names, codes;
        for (const SplBlock& b : spl_.blocks) names.push_back(text_.utf8(b.name));
        if (const pelk::RunRecord* run = f_.run())
            for (int16_t c = 1; c <= run->RUNHDR.NCHAN && c <= pelk::MAXC; ++c)
                for (int p = 1; p <= measured_points(*run, c); ++p)
                    if (const std::string_view f = trimmed(run->CHFLAG(p, c).view()); !f.empty())
                        if (std::string code = text_.utf8(f);
                            std::find(codes.begin(), codes.end(), code) == codes.end())
                            codes.push_back(std::move(code));
        warn_unused(o_.site, names, &codes);
    }

    // The page into out, drawn block by block so that only one panel's points are held at a
    // time. The legends are made first without the points (and without the messages), for
    // the size of the grid.
    // False, with nothing drawn, when the picture would hold more points than plot draws or
    // its panels do not fit the width asked. cuts, when given, takes where the picture may
    // be cut into pages (SvgPage::cuts).
    bool draw(OutputBuffer& out, const std::string& file_name,
              std::vector<double>* cuts = nullptr) {
        std::size_t panels = 0;
        for (const SplBlock& b : spl_.blocks) panels += wanted(b);
        std::string why;
        const std::optional<PageLayout> layout =
            page_layout(panels, o_.columns, o_.width, o_.font_pt, why);
        if (!layout) {
            message(o_.file, why);
            return false;
        }
        column_width_ = layout->column_width;
        std::vector<int> rows;
        quiet_ = true;
        to_draw_ = 0;
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b)) rows.push_back(legend_rows(panel(b, false)));
        quiet_ = false;
        if (to_draw_ > MAX_DRAWN_POINTS) {
            message(o_.file, "more than " + std::to_string(MAX_DRAWN_POINTS) +
                                 " points to draw: more than plot draws");
            return false;
        }
        SvgPage page(out, heading(file_name), rows, *layout);
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b)) page.add(panel(b, true));
        page.finish();
        if (cuts) *cuts = page.cuts();
        return true;
    }

private:
    Panel panel(const SplBlock& b, bool points) {
        Panel p;
        p.species = text_.utf8(b.name);
        p.title = text_.utf8(b.title);
        p.xlabel = text_.utf8(spl_.xlabel);
        const PanelUnit unit = panel_unit(o_.site, p.species, text_.utf8(spl_.ylabel));
        p.concentration = unit.concentration;
        // #XMIN not below #XMAX is passed over (prepare said so).
        if (!(spl_.xmin && spl_.xmax && !(*spl_.xmin < *spl_.xmax))) {
            p.xmin = spl_.xmin;
            p.xmax = spl_.xmax;
        }
        p.xdig = spl_.xdig;
        block_name_ = b.name;
        for (const SplSeries& s : b.series) p.curves.push_back(curve(s, points));
        // A model source drawn under one of its names (a line per name in the results) is
        // drawn: its other lines are not listed as not drawn.
        std::set<int> drawn;
        for (std::size_t i = 0; i < b.series.size(); ++i)
            if (!p.curves[i].measured && p.curves[i].not_drawn.empty())
                drawn.insert(b.series[i].source);
        if (!drawn.empty()) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < b.series.size(); ++i) {
                Curve& c = p.curves[i];
                if (!c.measured && !c.not_drawn.empty() && drawn.contains(b.series[i].source))
                    continue;
                if (kept != i) p.curves[kept] = std::move(c);
                ++kept;
            }
            p.curves.resize(kept);
        }
        p.notes = o_.notes;
        p.width = column_width_;
        for (const Curve& c : p.curves) {
            for (const FlagMark& m : c.flags) meaning(m.flag, p);
            for (const std::string& code : c.left_out) meaning(code, p);
        }
        const Scaled shown = scaled_unit(unit, largest(p));
        p.unit = shown.unit;
        p.ylabel = unit.label(shown.unit);
        p.scale = shown.factor;
        // #YDIG counts the decimals of a concentration: fewer for values scaled up, none for
        // another unit.
        if (spl_.ydig && unit.concentration && unit.unit == shown.unit)
            p.ydig = spl_.ydig;
        else if (spl_.ydig && unit.concentration)
            p.ydig =
                std::max(0, *spl_.ydig - static_cast<int>(std::lround(std::log10(shown.factor))));
        if (shown.factor != 1)
            for (Curve& c : p.curves) {
                for (auto& piece : c.pieces)
                    for (XY& q : piece) q.y *= shown.factor;
                for (FlagMark& m : c.flags) m.at.y *= shown.factor;
            }
        if (points && o_.model_tolerance > 0) {
            const PanelGeometry f = panel_geometry(p, 0, 0);
            for (Curve& k : p.curves)
                if (!k.measured) simplify_curve(k, f, o_.model_tolerance);
        }
        return p;
    }

    void meaning(const std::string& code, Panel& p) const {
        if (const SiteFlag* f = o_.site.flag(code)) p.flag_meanings.emplace(code, f->meaning);
    }

    // The largest magnitude of the values drawn.
    static double largest(const Panel& p) {
        double most = 0;
        for (const Curve& c : p.curves) {
            for (const auto& piece : c.pieces)
                for (const XY& q : piece) most = std::max(most, std::fabs(q.y));
            for (const FlagMark& m : c.flags) most = std::max(most, std::fabs(m.at.y));
        }
        return most;
    }

    // The run identifier, and the first of the run's header texts that says more than it:
    // "ABC123: Propene - NOx, dual chamber". Without a run, the identifier the plot file
    // names, or the plot file's name.
    std::string heading(const std::string& file_name) const {
        const auto d1 = spl_.runs.find(1);
        const std::string id = !o_.run.empty()         ? std::string(run_of_file(o_.run))
                               : d1 != spl_.runs.end() ? d1->second.text
                                                       : std::string();
        if (id.empty()) return text_.utf8(file_name);
        std::string head = text_.utf8(id);
        if (!f_.run()) return head;
        const std::string_view s = run_header_text(*f_.run(), id);
        return s.empty() ? head : head + ": " + text_.utf8(s);
    }

    void note(int line, const std::string& text) const {
        if (!quiet_) warn(o_.file, line, text);
    }

    bool wanted(const SplBlock& b) const { return f_.wanted(b, o_.species); }

    // The model of a source RUN;MODEL, and its side: 2 for a run whose identifier ends in
    // B, else 1.
    static std::string model_name(const std::string& source) {
        const std::size_t semi = source.find(';');
        return semi == std::string::npos ? source : source.substr(semi + 1);
    }
    static int source_side(const std::string& source) {
        const std::string_view run = std::string_view(source).substr(0, source.find(';'));
        return !run.empty() && run.back() == 'B' ? 2 : 1;
    }

    // A measured series' side (0: not known) in its colour and legend.
    static void measured_side(int side, Curve& k) {
        k.colour = side == 2 ? 1 : 0;
        k.legend = side == 0 ? "Measured" : "Side " + std::to_string(side) + " (measured)";
    }

    // The curve of a line of the plot file; without points, what its legend needs.
    Curve curve(const SplSeries& s, bool points) {
        Curve k;
        k.key = text_.utf8(s.key);
        k.tip = text_.utf8(s.label.empty() ? s.key : s.key + " " + s.label);
        // A model series under another name than its block's (the name of the species in
        // the model results) shows that name.
        if (s.kind == SplSeries::Kind::Model && !same_text(s.name, block_name_))
            k.alias = text_.utf8(s.name);
        if (s.kind == SplSeries::Kind::Data) {
            k.measured = true;
            measured_side(s.side, k);
            const LineChannel& line = f_.channel(s);
            if (const std::string w = f_.channel_warning(line, s, "drawn"); !w.empty())
                note(s.line, w);
            switch (line.lack) {
                case LineChannel::Lack::Source:
                    k.not_drawn = "data source %D" + std::to_string(s.source) + " not read";
                    return k;
                case LineChannel::Lack::Overflow:
                    k.not_drawn = "instrument ***** names no channel";
                    return k;
                case LineChannel::Lack::Channel:
                    k.not_drawn = "no channel " + text_.utf8(line.what) + " in the run";
                    return k;
                case LineChannel::Lack::None:
                    break;
            }
            const pelk::RunRecord& run = *f_.run();
            const int16_t c = line.channel;
            if (s.side == 0) measured_side(run.CHANTAB.CHSIDE(c), k);
            if (!points) to_draw_ += static_cast<std::size_t>(measured_points(run, c));
            measured_curve(run, c, f_.minutes(c), o_.flags, text_, points, k);
            return k;
        }
        k.measured = false;
        const auto src = spl_.models.find(s.source);
        if (src == spl_.models.end()) {
            k.legend = "%C" + std::to_string(s.source);
            note(s.line, "model source %C" + std::to_string(s.source) + " not defined");
            k.not_drawn = "model source %C" + std::to_string(s.source) + " not defined";
            return k;
        }
        const Model& model = models_.at(s.source);
        k.colour = model.index;
        k.dash = model_dash(model.side, model.index);
        k.legend = model.side == 2 ? model.name + ", side 2" : model.name;
        const ModelResults::Column col = f_.results().column(s.source, s.name, text_);
        switch (col.lack) {
            case ModelResults::Lack::None:
                if (points)
                    model_curve(*col.table, col.index, k);
                else
                    to_draw_ += col.table->minutes.size();
                break;
            case ModelResults::Lack::Results:
                k.not_drawn = "no results given";
                break;
            case ModelResults::Lack::Rows:
                k.not_drawn = "no rows in " + col.table->file;
                break;
            case ModelResults::Lack::Column:
                k.not_drawn = "no column " + text_.utf8(s.name) + " in " + col.table->file;
                note(s.line, "no column " + excerpt(text_.utf8(s.name)) + " in " + col.table->file);
                break;
        }
        return k;
    }

    const Options& o_;
    LoadedPlotFile& f_;
    const SplFile& spl_;
    const TextDecoder& text_;
    bool quiet_ = false;
    std::size_t to_draw_ = 0;  // the points of every series drawn, counted with the legends
    std::string block_name_;
    double column_width_ = PANEL_W;
    struct Model {
        int index = 0;     // in the order the models first appear
        std::string name;  // UTF-8
        int side = 1;
    };
    std::map<int, Model> models_;  // by source number
};

// FILE.SPL gives FILE.EXT beside it; another name gets .EXT added.
std::string default_output(const std::string& file, FigureForm form) {
    const std::string ext = std::string(".") + figure_extension(form);
    const std::size_t slash = file.rfind('/');
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        same_text(std::string_view(file).substr(dot), ".SPL"))
        return file.substr(0, dot) + ext;
    return file + ext;
}

// The figure of one plot file into out, in its form; the status of the plot file's run.
int plot_one(const Options& o, FigureForm form, int dpi) {
    std::string err;
    LoadedPlotFile f(o.file, TextDecoder(o.encoding));
    if (!f.read("more than plot draws")) return EXIT_INPUT;
    Plotter p(o, f);
    if (!p.prepare()) return EXIT_INPUT;
    p.warn_site();
    const std::size_t slash = o.file.rfind('/');
    const std::string name = slash == std::string::npos ? o.file : o.file.substr(slash + 1);
    if (form == FigureForm::Svg) {
        // The picture goes to its file a block at a time as it is drawn; the file is put in
        // place once whole.
        Output out;
        if (!open_output(o.out, out)) return EXIT_INPUT;
        OutputBuffer svg(out);
        return p.draw(svg, name) && commit_output(o.out, svg) ? EXIT_OK : EXIT_INPUT;
    }
    // PNG and PDF are rendered from the whole picture, then written whole.
    OutputBuffer svg;
    Pages pages;
    pages.paper = o.paper;
    if (!p.draw(svg, name, &pages.cuts)) return EXIT_INPUT;
    std::vector<uint8_t> bytes;
    if (!render_figure(svg.view(), form, dpi, bytes, err, pages) ||
        !write_whole(o.out, bytes, err)) {
        message(o.out, err);
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace

std::string_view run_of_file(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? path : path.substr(0, dot);
}

std::string_view run_header_text(const pelk::RunRecord& run, std::string_view id) {
    const auto& h = run.RUNHDR;
    for (const std::string_view t : {h.HTXT1.view(), h.HTXT2.view(), h.HTXT3.view()}) {
        const std::string_view s = trimmed(t.substr(0, t.find('\0')));
        if (!s.empty() && !same_text(s, id)) return s;
    }
    return {};
}

bool draw_plot(const PlotOptions& o, LoadedPlotFile& f, const std::string& name,
               OutputBuffer& out) {
    Plotter p(o, f);
    return p.prepare() && p.draw(out, name);
}

const Declaration PLOT{
    PLOT_OPTIONS, "FILE.SPL...", Operands::First, "a plot file drawn as an SVG, PNG or PDF picture",
    "Draw a plot file as one self-contained SVG picture (default FILE.svg beside the plot\n"
    "file; -o - for standard output): one panel per species block, the data series from the\n"
    "run named by '%D1 PELK RUN' (found as vaduvav finds it in the current directory, or\n"
    "given with --run), model series from CSV files with a header row 'minutes,NAME1,...'\n"
    "given per model source as written after CALC (e.g. --calc 'ABC123A;MODA=moda.csv') or\n"
    "found with --calc-dir DIR as DIR/SOURCE.csv, each ';' written as '_'.\n"
    "The extension of -o names the form (.svg, .png, .pdf; --format names it for standard\n"
    "output): PNG and PDF are rendered from the SVG by librsvg, a PNG at --dpi dots per inch\n"
    "(default 150). Many plot files give a figure each, beside each file or with -o DIR/ as\n"
    "DIR/FILE.svg (the extension of --format); one that fails is reported, the others are\n"
    "drawn, and the status is 2.\n"
    "--species draws only the named blocks (repeatable). --flags: flagged points marked on\n"
    "the line (mark, the default), marked in a gap of the line (gap), or left out (omit).\n"
    "--columns: panels side by side (default 3). --width (180mm, 17.8cm, 7in, 1000px) and\n"
    "--font-size (points, default 9) size the figure for a journal: as many columns as the\n"
    "width holds, text at that size. --page a4|letter sets a PDF taller than the sheet on\n"
    "sheets, never cutting a row of panels. --notes: the legend names the model series not\n"
    "drawn (the default in SVG only). The site file (pkdtool.toml, or --site FILE) gives\n"
    "species their units and labels, flag codes their meanings, and these options their\n"
    "defaults ([units], [flags], [figure]). --encoding: the code page of the bytes above\n"
    "127 in the plot file and the run (default cp437). Text is written as UTF-8.\n"
    "--quiet leaves out the old RunID note.\n"};

int cmd_plot(const Args& args) {
    Options o;
    std::vector<std::string> files;
    if (const auto st = parse_options("plot", args, o, files)) return *st;
    if (o.quiet) quiet_notes();
    if (files.empty()) return usage_error("plot", "no plot file given");
    // The site file's [figure] for each option not given (its values were checked as it was
    // read).
    if (!load_site_file(o.site_file, o.site)) return EXIT_INPUT;
    const FigureDefaults& figure = o.site.figure;
    const bool page_given = o.paper.has_value();
    o.columns = o.columns_given ? *o.columns_given : figure.columns.value_or(o.columns);
    const std::optional<bool> notes = o.notes_given ? std::optional<bool>(true) : figure.notes;
    if (!o.width && figure.width) o.width = length_in_px(*figure.width);
    o.font_pt = o.font_pt_given ? *o.font_pt_given : figure.font_size.value_or(o.font_pt);
    if (!o.paper && figure.page) o.paper = paper_named(*figure.page);

    // A name with a figure's extension is a file, whatever stands there now.
    const bool to_dir = !o.out.empty() && o.out != "-" &&
                        (o.out.back() == '/' || (!figure_form_of(o.out) && is_directory(o.out)));
    if (files.size() > 1 && !o.out.empty() && !to_dir)
        return usage_error(
            "plot", "-o " + o.out + " names one file: a figure per plot file goes to -o DIR/");
    // The form: the extension of the one output, or --format (default SVG).
    FigureForm form = o.format.value_or(FigureForm::Svg);
    if (!o.out.empty() && !to_dir && o.out != "-") {
        const std::optional<FigureForm> by_name = figure_form_of(o.out);
        if (!by_name)
            return usage_error(
                "plot", "-o " + o.out + ": the extension names the form, .svg, .png or .pdf");
        if (o.format && *o.format != *by_name)
            return usage_error("plot", std::string("--format ") + figure_extension(*o.format) +
                                           " and -o " + o.out + " name different forms");
        form = *by_name;
    }
    // The notes of what is not drawn are for the one who draws; a PNG or PDF is for a paper.
    o.notes = notes.value_or(form == FigureForm::Svg);
    if (page_given && form != FigureForm::Pdf)
        return usage_error("plot", "--page is for PDF; an SVG or PNG is one picture");
    if (form != FigureForm::Pdf) o.paper.reset();
    if (o.dpi && form == FigureForm::Svg)
        return usage_error("plot", "--dpi is for PNG and PDF; an SVG has no resolution");
    const int dpi = o.dpi.value_or(figure.dpi.value_or(DEFAULT_DPI));

    // Each plot file's figure: the one output, the directory's file named after the plot
    // file, or the file beside it.
    std::vector<std::string> outs;
    for (const std::string& f : files) {
        std::string out = o.out;
        if (to_dir) {
            out = o.out + (o.out.back() == '/' ? "" : "/") + std::string(run_of_file(f)) + "." +
                  figure_extension(form);
        } else if (out.empty()) {
            out = default_output(f, form);
        }
        for (std::size_t i = 0; i < outs.size(); ++i) {
            if (outs[i] != out) continue;
            std::string both = files[i];
            both += " and ";
            both += f;
            both += " would both be drawn as ";
            both += out;
            return usage_error("plot", both);
        }
        outs.push_back(std::move(out));
    }
    if (to_dir) {
        if (const int e = make_directories(o.out)) {
            message(o.out, "cannot make the directory: " + std::string(std::strerror(e)));
            return EXIT_INPUT;
        }
    }

    std::vector<std::string> failed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Options one = o;
        one.file = files[i];
        one.out = outs[i];
        if (plot_one(one, form, dpi) != EXIT_OK) failed.push_back(files[i]);
    }
    if (failed.empty()) return EXIT_OK;
    if (files.size() > 1) {
        std::string list;
        for (const std::string& f : failed) list += (list.empty() ? "" : ", ") + f;
        std::cerr << "pkdtool plot: " << files.size() - failed.size() << " of " << files.size()
                  << " plot files drawn; not drawn: " << list << "\n";
    }
    return EXIT_INPUT;
}

}  // namespace pkdtool
