// plot: draws a plot file as one SVG picture (or PNG or PDF rendered from it), or each of
// many plot files into a directory. The run of its data source is opened as
// vaduvav opens it (the PKD= prefix of MODELING.PRM, backslashes, letter case) and read by
// the program's reader; model results come from CSV files given on the command line or found
// in a directory (ModelResults.h).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "recio/Text.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/ChannelNames.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Csv.h"
#include "tools/pkdtool/InputStream.h"
#include "tools/pkdtool/LoadedRun.h"
#include "tools/pkdtool/MeasuredSeries.h"
#include "tools/pkdtool/ModelResults.h"
#include "tools/pkdtool/Notes.h"
#include "tools/pkdtool/PlotRun.h"
#include "tools/pkdtool/Render.h"
#include "tools/pkdtool/ReplacedFile.h"
#include "tools/pkdtool/SplReader.h"
#include "tools/pkdtool/Svg.h"
#include "tools/pkdtool/TextEncoding.h"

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

// What becomes of a flagged point: marked on the line, marked in a gap of the line, or left
// out of the line and the range.
enum class FlagMode { Mark, Gap, Omit };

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

struct Options {
    std::string file, out, run;
    std::vector<CalcFile> calc;
    std::string calc_dir;
    std::vector<std::string> species;
    CodePage encoding = CodePage::Cp437;
    FlagMode flags = FlagMode::Mark;
    int columns = 3;
};

// The run a file name stands for: its name without the directory and the extension.
std::string_view run_of_file(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? path : path.substr(0, dot);
}

class Plotter {
public:
    Plotter(const Options& o, const SplFile& spl) : o_(o), spl_(spl), text_(o.encoding) {}

    // False when an input is bad; the messages are out.
    bool prepare() {
        bool species_found = true;
        for (const std::string& s : o_.species) {
            bool found = false;
            for (const SplBlock& b : spl_.blocks) found |= same_name(text_, b.name, s);
            if (!found) message(o_.file, "no species block '" + s + "'");
            species_found &= found;
        }
        if (!species_found) return false;
        if (spl_.xmin && spl_.xmax && !(*spl_.xmin < *spl_.xmax))
            message(o_.file, "#XMIN " + shortest(*spl_.xmin) + " is not below #XMAX " +
                                 shortest(*spl_.xmax) + ": the range of the data is drawn");
        if (!results_.load(spl_, o_.file, o_.calc, o_.calc_dir, "plot", "not drawn")) return false;
        if (!o_.calc.empty() || !o_.calc_dir.empty()) no_results_at_all();
        bool data = false;
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b))
                for (const SplSeries& s : b.series) data |= s.kind == SplSeries::Kind::Data;
        if (!data) return true;
        run_ = std::make_unique<pelk::RunRecord>();
        pelk::reset(*run_);
        const auto d1 = spl_.runs.find(1);
        if (!o_.run.empty()) {
            if (d1 != spl_.runs.end() && !same_text(run_of_file(o_.run), d1->second.text))
                warn(o_.file, d1->second.line,
                     "--run " + o_.run + " is not the run this line names, " +
                         text_.utf8(d1->second.text) + ": the series are drawn from " + o_.run);
            LoadedRun l;
            l.text = text_;
            run_name_ = o_.run;
            return load_run(o_.run, *run_, l);
        }
        if (d1 == spl_.runs.end()) {
            message(o_.file, "no data source line '%D1 PELK RUN' (name the run with --run)");
            return false;
        }
        if (!open_site_run(d1->second.text, *run_, run_name_, text_)) {
            message(run_name_, "the run of " + o_.file + " line " +
                                   std::to_string(d1->second.line) + " cannot be read");
            return false;
        }
        return true;
    }

    // Results were given, but no model series of the figure has any: one warning.
    void no_results_at_all() const {
        bool models = false;
        for (const SplBlock& b : spl_.blocks) {
            if (!wanted(b)) continue;
            for (const SplSeries& s : b.series) {
                if (s.kind != SplSeries::Kind::Model) continue;
                models = true;
                const auto src = spl_.models.find(s.source);
                if (src != spl_.models.end() &&
                    results_.column(src->second.text, s.name, text_).lack ==
                        ModelResults::Lack::None)
                    return;
            }
        }
        if (models)
            message(o_.file,
                    "no model series of the figure has results: none is drawn (the legends say "
                    "why)");
    }

    // The page into out, drawn block by block so that only one panel's points are held at a
    // time. The legends are made first without the points (and without the messages), for
    // the size of the grid.
    // False, with nothing drawn, when the picture would hold more points than plot draws.
    bool draw(OutputBuffer& out, const std::string& file_name) {
        if (run_) minutes_.emplace(*run_);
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
        SvgPage page(out, heading(file_name), rows, o_.columns);
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b)) page.add(panel(b, true));
        page.finish();
        return true;
    }

private:
    Panel panel(const SplBlock& b, bool points) {
        Panel p;
        p.species = text_.utf8(b.name);
        p.title = text_.utf8(b.title);
        p.xlabel = text_.utf8(spl_.xlabel);
        p.ylabel = text_.utf8(spl_.ylabel);
        // #XMIN not below #XMAX is passed over (prepare said so).
        if (!(spl_.xmin && spl_.xmax && !(*spl_.xmin < *spl_.xmax))) {
            p.xmin = spl_.xmin;
            p.xmax = spl_.xmax;
        }
        p.xdig = spl_.xdig;
        p.ydig = spl_.ydig;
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
        return p;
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
        if (!run_) return head;
        const auto& h = run_->RUNHDR;
        for (const std::string_view t : {h.HTXT1.view(), h.HTXT2.view(), h.HTXT3.view()}) {
            const std::string_view s = trimmed(t.substr(0, t.find('\0')));
            if (!s.empty() && !same_text(s, id)) return head + ": " + text_.utf8(s);
        }
        return head;
    }

    void note(int line, const std::string& text) const {
        if (!quiet_) warn(o_.file, line, text);
    }

    bool wanted(const SplBlock& b) const {
        if (o_.species.empty()) return true;
        for (const std::string& s : o_.species)
            if (same_name(text_, b.name, s)) return true;
        return false;
    }

    // One colour per series key across the file: the data series from the start of the
    // palette, the model series from its third colour on, in the order the keys first
    // appear.
    int colour_of(const SplSeries& s) {
        const bool data = s.kind == SplSeries::Kind::Data;
        std::map<std::string, int>& seen = data ? data_colours_ : model_colours_;
        const auto [it, added] = seen.try_emplace(s.key, static_cast<int>(seen.size()));
        return (data ? 0 : 2) + it->second;
    }

    // The curve of a line of the plot file; without points, what its legend needs.
    Curve curve(const SplSeries& s, bool points) {
        Curve k;
        k.key = text_.utf8(s.key);
        k.legend = text_.utf8(s.label);
        // A model series under another name than its block's (the name of the species in
        // the model results) shows that name.
        if (s.kind == SplSeries::Kind::Model && !same_text(s.name, block_name_))
            k.alias = text_.utf8(s.name);
        k.colour = colour_of(s);
        if (s.kind == SplSeries::Kind::Data) {
            k.measured = true;
            if (s.source != 1) {
                note(s.line, "data source %D" + std::to_string(s.source) +
                                 " is not drawn: only %D1 names the run");
                k.not_drawn = "data source %D" + std::to_string(s.source) + " not read";
                return k;
            }
            const std::string name = line_name(s, text_);
            if (s.instrument_overflow) {
                note(s.line, name +
                                 " instrument *****: an identifier below -9999 does not fit the " +
                                 "line's 5 columns, so the line names no channel: not drawn");
                k.not_drawn = "instrument ***** names no channel";
                return k;
            }
            const spl::SeriesMatch m = line_channel(*run_, s);
            const int16_t c = m.channel;
            const std::string what = name + " instrument " + std::to_string(s.instrument) +
                                     (s.side != 0 ? " side " + std::to_string(s.side) : "");
            // The twins, in the one warning about the line.
            std::string twins;
            for (const TwinFact& t : twin_facts(*run_, m.twins))
                twins += "; twin " + twin_text(t) + ", not drawn";
            if (c == 0) {
                note(s.line, "no channel " + what + " in " + run_name_ + twins);
                k.not_drawn = "no channel " + text_.utf8(what) + " in the run";
                return k;
            }
            if (!twins.empty())
                note(s.line, what + ": channel " + std::to_string(c) + " " +
                                 shown_name(run_->CHANTAB.CHNAME(c).view()) +
                                 " drawn, the channel the line names in all 8 bytes" + twins);
            if (!points) to_draw_ += static_cast<std::size_t>(measured_points(*run_, c));
            measured_curve(*run_, c, minutes_->of(run_->CHANTAB.CHTSET(c)), o_.flags, text_, points,
                           k);
            return k;
        }
        k.measured = false;
        k.dash = s.source - 1;
        const auto src = spl_.models.find(s.source);
        if (src == spl_.models.end()) {
            note(s.line, "model source %C" + std::to_string(s.source) + " not defined");
            k.not_drawn = "model source %C" + std::to_string(s.source) + " not defined";
            return k;
        }
        const ModelResults::Column col = results_.column(src->second.text, s.name, text_);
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
                note(s.line, k.not_drawn);
                break;
        }
        return k;
    }

    const Options& o_;
    const SplFile& spl_;
    TextDecoder text_;
    bool quiet_ = false;
    std::size_t to_draw_ = 0;  // the points of every series drawn, counted with the legends
    ModelResults results_;
    std::unique_ptr<pelk::RunRecord> run_;
    std::optional<SetMinutes> minutes_;
    std::string run_name_;
    std::string block_name_;
    std::map<std::string, int> data_colours_, model_colours_;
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
    std::string text, err;
    if (!read_whole(o.file, text, err)) {
        message(o.file, err);
        return EXIT_INPUT;
    }
    std::vector<SplWarning> warnings;
    const SplFile spl = read_spl(text, warnings);
    if (!spl.over.empty()) {
        message(o.file, spl.over + ": more than plot draws");
        return EXIT_INPUT;
    }
    if (spl.understood == 0) {
        message(o.file, "not a plot file: no line is a directive, source, block or series");
        return EXIT_INPUT;
    }
    const TextDecoder decoder(o.encoding);
    for (const SplWarning& w : warnings) warn(o.file, w.line, decoder.utf8(w.text));

    Plotter p(o, spl);
    if (!p.prepare()) return EXIT_INPUT;
    const std::size_t slash = o.file.rfind('/');
    const std::string name = slash == std::string::npos ? o.file : o.file.substr(slash + 1);
    if (form == FigureForm::Svg) {
        // The picture goes to its file a block at a time as it is drawn; the file is put in
        // place once whole.
        Output out;
        if (!out.open(o.out, err)) {
            message(o.out, err);
            return EXIT_INPUT;
        }
        OutputBuffer svg(out);
        if (!p.draw(svg, name)) return EXIT_INPUT;
        if (!svg.commit(err)) {
            message(o.out, err);
            return EXIT_INPUT;
        }
        return EXIT_OK;
    }
    // PNG and PDF are rendered from the whole picture, then written whole.
    OutputBuffer svg;
    if (!p.draw(svg, name)) return EXIT_INPUT;
    std::vector<uint8_t> bytes;
    if (!render_figure(svg.view(), form, dpi, bytes, err) || !write_whole(o.out, bytes, err)) {
        message(o.out, err);
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace

int cmd_plot(const Args& args) {
    Parsed parsed;
    if (const auto st = parse_arguments("plot", args, parsed)) return *st;
    Options o;
    for (const auto& [name, v] : parsed.options) {
        if (name == "output") {
            o.out = v;
        } else if (name == "run") {
            o.run = v;
        } else if (name == "species") {
            o.species.push_back(v);
        } else if (name == "flags") {
            if (v == "mark") {
                o.flags = FlagMode::Mark;
            } else if (v == "gap") {
                o.flags = FlagMode::Gap;
            } else if (v == "omit") {
                o.flags = FlagMode::Omit;
            } else {
                return usage_error("plot", "--flags takes mark, gap or omit");
            }
        } else if (name == "quiet") {
            quiet_notes();
        } else if (name == "columns") {
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.columns);
            if (ec != std::errc() || end != v.data() + v.size() || o.columns < 1 || o.columns > 100)
                return usage_error("plot", "--columns takes a number from 1 to 100");
        } else if (name == "encoding") {
            const std::optional<CodePage> cp = code_page_named(v);
            if (!cp) return usage_error("plot", std::string("--encoding takes ") + CODE_PAGE_NAMES);
            o.encoding = *cp;
        } else if (name == "calc") {
            std::string error;
            if (!add_calc(v, o.calc, error)) return usage_error("plot", error);
        } else if (name == "calc-dir") {
            o.calc_dir = v;
        }
    }
    if (parsed.operands.empty()) return usage_error("plot", "no plot file given");
    const std::vector<std::string>& files = parsed.operands;

    // The form: the extension of the one output, or --format (default SVG).
    std::optional<FigureForm> format;
    if (const std::string* f = parsed.value("format")) {
        format = figure_form_named(*f);
        if (!format) return usage_error("plot", "--format takes svg, png or pdf");
    }
    std::error_code ec;
    const bool to_dir = !o.out.empty() && o.out != "-" &&
                        (o.out.back() == '/' || std::filesystem::is_directory(o.out, ec));
    if (files.size() > 1 && !o.out.empty() && !to_dir)
        return usage_error(
            "plot", "-o " + o.out + " names one file: a figure per plot file goes to -o DIR/");
    FigureForm form = format.value_or(FigureForm::Svg);
    if (!o.out.empty() && !to_dir && o.out != "-") {
        const std::optional<FigureForm> by_name = figure_form_of(o.out);
        if (!by_name)
            return usage_error(
                "plot", "-o " + o.out + ": the extension names the form, .svg, .png or .pdf");
        if (format && *format != *by_name)
            return usage_error("plot", "--format " + *parsed.value("format") + " and -o " + o.out +
                                           " name different forms");
        form = *by_name;
    }
    int dpi = DEFAULT_DPI;
    if (const std::string* v = parsed.value("dpi")) {
        const auto [end, e] = std::from_chars(v->data(), v->data() + v->size(), dpi);
        if (e != std::errc() || end != v->data() + v->size() || dpi < 10 || dpi > 2400)
            return usage_error("plot", "--dpi takes a number from 10 to 2400");
        if (form == FigureForm::Svg)
            return usage_error("plot", "--dpi is for PNG and PDF; an SVG has no resolution");
    }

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
        std::filesystem::create_directories(o.out, ec);
        if (ec) {
            message(o.out, "cannot make the directory: " + ec.message());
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
