// report: an archive of runs evaluated in one self-contained HTML page. Each plot file is
// compared as compare compares it (CompareRows.h), its run checked as check checks it and
// explained as explain explains it (Verdicts.h), and drawn as plot draws it (PlotFigure.h).
// The page holds, in this order: what was evaluated; Δ(O3 − NO) run by run; the pooled
// figures against their goals; model against measured per species; one section per run.
//
// The page is written as it is made. A first pass over the runs keeps only what the top of
// the page needs (per run its facts, per model and run its Δ errors, per species and model
// the pooled sums and a bounded sample of pairs for the scatter); a second pass loads each
// plot file again, once for both its figure and its table (LoadedPlot.h), its messages
// already said in the first.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recio/Units.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/commands/CommandOutput.h"
#include "tools/pkdtool/commands/CompareRows.h"
#include "tools/pkdtool/commands/PlotFigure.h"
#include "tools/pkdtool/commands/PlotFileOptions.h"
#include "tools/pkdtool/commands/ReportGoals.h"
#include "tools/pkdtool/commands/Verdicts.h"
#include "tools/pkdtool/figure/Html.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/io/OutputBuffer.h"
#include "tools/pkdtool/io/ReplacedFile.h"
#include "tools/pkdtool/plotfile/PlotRun.h"
#include "tools/pkdtool/site/SiteToml.h"
#include "tools/pkdtool/text/Csv.h"

namespace pkdtool {
namespace {

namespace fs = std::filesystem;

// A run's figure in the page draws its model lines through only the points they need to
// stay within this many pixels of every row (plot draws every row): a page of a thousand
// runs stays a few tens of megabytes.
constexpr double FIGURE_TOLERANCE_PX = 0.75;
// The scatter of a species keeps at most this many pairs of each model: every pair until
// then, then every second, every fourth, ... as more come.
constexpr std::size_t SCATTER_POINTS = 1000;

struct ReportOptions {
    CompareOptions compare;
    std::string out = "report.html";
    std::string csv_dir;
    bool quiet = false;
    ReportGoals goals;
};

constexpr auto REPORT_OPTIONS = join(
    std::array{
        output_row<ReportOptions>("OUT",
                                  "the page (default report.html; DIR/ for DIR/report.html)"),
    },
    within<&ReportOptions::compare>(
        join(model_results_rows<CompareOptions>("the model results of a source (repeatable)",
                                                "only this block (repeatable)"),
             delta_rows("the ozone block of the delta rows (default O3)",
                        "the nitric oxide block of the delta rows (default NO)"))),
    std::array{
        text<&ReportOptions::csv_dir>(
            "csv-dir", 0, "DIR", "the page's tables also as DIR/rows.csv, pooled.csv, delta.csv"),
    },
    within<&ReportOptions::compare>(std::array{
        site_row<&CompareOptions::site_file>(),
        encoding_row<CompareOptions>(),
    }),
    std::array{flag<&ReportOptions::quiet>("quiet", 'q', "no progress line")});

// What the top of the page says of one run.
struct RunFacts {
    std::string file, id;  // the plot file as given; the run it stands for
    std::string title;     // UTF-8
    std::vector<std::string> models;
    bool compared = false;
    RunExplanation explained;
    std::optional<RunVerdict> verdict;
};

// One model's Δ(O3 − NO) error on one run and side.
struct DeltaError {
    std::size_t run = 0;    // index into the runs
    std::size_t model = 0;  // index into the models
    int side = 0;
    Figures f;
    std::string reason;
    std::vector<Pair> hours;
};

// A bounded sample of pairs in the order they came: every stride-th pair.
struct Sample {
    std::vector<Pair> kept;
    std::size_t stride = 1, seen = 0;

    void add(const Pair& p) {
        if (seen++ % stride != 0) return;
        kept.push_back(p);
        if (kept.size() < SCATTER_POINTS) return;
        std::size_t w = 0;
        for (std::size_t i = 0; i < kept.size(); i += 2) kept[w++] = kept[i];
        kept.resize(w);
        stride *= 2;
    }
};

// The progress line on standard error: only on a terminal, only once the work takes more
// than a second, at most five times a second; wiped at the end.
class Progress {
public:
    explicit Progress(bool on) : on_(on && ::isatty(STDERR_FILENO) == 1) {}
    ~Progress() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void at(const char* what, std::size_t k, std::size_t n) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) ||
            (shown_ && now - last_ < std::chrono::milliseconds(200)))
            return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rpkdtool report: %s %zu of %zu runs\033[K", what, k, n);
        std::fflush(stderr);
    }

private:
    bool on_, shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_;
};

// Standard error left out while it lives (the second pass says again what the first said).
class Silenced {
public:
    Silenced() : was_(std::cerr.rdbuf(nullptr)) {}
    ~Silenced() {
        std::cerr.rdbuf(was_);
        std::cerr.clear();
    }
    Silenced(const Silenced&) = delete;
    Silenced& operator=(const Silenced&) = delete;

private:
    std::streambuf* was_;
};

// The page's own style; the figures bring theirs (their classes have no prefix, the page's
// have r-).
const char* const PAGE_STYLE =
    "body{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;font-size:14px;color:#222;"
    "margin:24px;max-width:1400px}"
    "h1{font-size:22px}h2{font-size:18px;margin-top:32px;border-bottom:1px solid #ccc}"
    "h3{font-size:15px}"
    "table.r-table{border-collapse:collapse;margin:8px 0}"
    ".r-table th,.r-table td{border:1px solid #ccc;padding:2px 6px;text-align:left;"
    "vertical-align:top}"
    ".r-table td.r-num{text-align:right;font-variant-numeric:tabular-nums}"
    ".r-table th{background:#f2f2f2}"
    // The tables of many rows leave out their cells' end tags and classes: their numbers
    // are the columns after the texts (compare's from n on, the Δ table's after the side),
    // the last column a note.
    ".r-compare td:nth-child(n+6),.r-delta td:nth-child(n+4){text-align:right;"
    "font-variant-numeric:tabular-nums}"
    ".r-compare td:last-child,.r-delta td:last-child{text-align:left}"
    ".r-miss{background:#fbe0d0;color:#8a2a00;font-weight:bold}"
    ".r-met{color:#006a4e}"
    ".r-bad{color:#8a2a00}"
    ".r-note{color:#555}"
    "svg.chart text{font-size:12px;fill:#222}"
    ".r-grid{fill:none;stroke:#e4e4e4}.r-frame{fill:none;stroke:#444}"
    ".r-ref{fill:none;stroke:#444;stroke-width:1.2}.r-dashed{stroke-dasharray:6 4}"
    ".r-dots{fill:none;stroke-width:7;stroke-linecap:round}"
    ".r-figure{overflow-x:auto}.r-scatter{display:inline-block;vertical-align:top;"
    "margin-right:16px}"
    "nav a{margin-right:12px}"
    "@media print{section.r-run{break-before:page}.r-figure{overflow:visible}}";

class Report {
public:
    Report(const ReportOptions& o, OutputBuffer& page)
        : o_(o), text_(o.compare.encoding), page_(page) {}

    // The first pass: the facts of every run. False when a plot file is a bad input (its
    // messages are out; the page shows the run as not compared).
    bool gather(Progress& progress) {
        bool all = true;
        const std::vector<std::string>& files = o_.compare.files;
        for (std::size_t k = 0; k < files.size(); ++k) {
            progress.at("compared", k, files.size());
            RunFacts r;
            r.file = files[k];
            r.id = std::string(run_of_file(files[k]));
            LoadedPlotFile f(r.file, text_);
            Texts texts;  // before the rows, which view its texts
            std::vector<CompareRow> rows;
            std::vector<bool> found(o_.compare.species.size(), false);
            if (f.read("more than report reads")) {
                for (const auto& [n, src] : f.spl().models) {
                    const std::string m = text_.utf8(model_of_source(src.text));
                    if (std::find(r.models.begin(), r.models.end(), m) == r.models.end())
                        r.models.push_back(m);
                }
                r.compared = compare_plot(o_.compare, f, texts, rows, found);
            }
            r.explained = explain_run(r.id);
            if (!r.explained.run_file.empty())
                r.verdict = check_run(recio::opened_path(r.explained.run_file));
            r.title = text_.utf8(r.explained.title);
            if (r.compared) take(k, rows);
            all &= r.compared;
            runs_.push_back(std::move(r));
        }
        return all;
    }

    void write_page(Progress& progress) {
        head();
        evaluated();
        delta();
        pooled();
        scatter();
        for (std::size_t k = 0; k < runs_.size(); ++k) {
            progress.at("drawn", k, runs_.size());
            section(k);
        }
        page_ += "</body>\n</html>\n";
    }

    // The CSV tables beside the page: rows.csv (compare's rows of every run, written as the
    // runs are read into rows_csv), pooled.csv (compare --pool's), delta.csv (the Δ errors).
    void rows_into(OutputBuffer& rows_csv) { rows_csv_ = &rows_csv; }
    bool write_csv(std::string& err, std::string& failed) const {
        auto one = [&](const std::string& name, auto&& fill) {
            failed = o_.csv_dir + "/" + name;
            Output file;
            if (!file.open(failed, err)) return false;
            OutputBuffer out(file);
            fill(out);
            return out.commit(err);
        };
        return one("pooled.csv",
                   [&](OutputBuffer& out) {
                       write_table(std::span<const PoolRow>(pooled_), CompareOptions::Form::Csv,
                                   out);
                   }) &&
               one("delta.csv", [&](OutputBuffer& out) { delta_csv(out); });
    }

    void finish_pool() { pooled_ = pool_.rows(); }

private:
    // A run's rows into the pool, the Δ errors, the scatter samples and rows.csv.
    void take(std::size_t run, std::vector<CompareRow>& rows) {
        pool_.add(rows);
        for (CompareRow& r : rows) {
            const std::size_t m = model_index(model_of_source(r.source));
            if (r.delta) {
                deltas_.push_back({run, m, r.side, r.f, std::string(r.reason), std::move(r.hours)});
            } else {
                Sample& s = samples_[{std::string(r.species), m}];
                if (std::find(species_.begin(), species_.end(), r.species) == species_.end())
                    species_.emplace_back(r.species);
                for (const Pair& p : r.pairs) s.add(p);
            }
            r.pairs.clear();
        }
        if (!rows_csv_) return;
        // compare's CSV of the run's rows; its header once.
        OutputBuffer csv;
        write_table(std::span<const CompareRow>(rows), CompareOptions::Form::Csv, true, csv);
        std::string_view t = csv.view();
        if (rows_header_) t.remove_prefix(std::min(t.size(), t.find('\n') + 1));
        rows_header_ = true;
        *rows_csv_ += t;
    }

    std::size_t model_index(const std::string& model) {
        const auto it = std::find(models_.begin(), models_.end(), model);
        if (it != models_.end()) return static_cast<std::size_t>(it - models_.begin());
        models_.push_back(model);
        return models_.size() - 1;
    }

    std::string run_link(std::size_t k) const {
        return "<a href=\"#run-" + std::to_string(k + 1) + "\">" + html_escaped(runs_[k].id) +
               "</a>";
    }

    void head() {
        page_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        page_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        page_ += "<title>Model evaluation: " + std::to_string(runs_.size()) +
                 (runs_.size() == 1 ? " run" : " runs") + "</title>\n<style>";
        page_ += PAGE_STYLE;
        page_ += "</style>\n</head>\n<body>\n";
        page_ += "<h1>Model evaluation: " + std::to_string(runs_.size()) +
                 (runs_.size() == 1 ? " run, " : " runs, ") + std::to_string(models_.size()) +
                 (models_.size() == 1 ? " model" : " models") + "</h1>\n";
        page_ +=
            "<nav><a href=\"#runs\">What was evaluated</a><a href=\"#delta\">&#916;(O3 &#8722; "
            "NO)</a><a href=\"#pooled\">Pooled figures</a><a href=\"#scatter\">Model against "
            "measured</a><a href=\"#run-1\">The runs</a></nav>\n";
    }

    // ---- what was evaluated ---------------------------------------------------------------

    void evaluated() {
        page_ += "<section id=\"runs\">\n<h2>What was evaluated</h2>\n<p>Models: ";
        for (std::size_t m = 0; m < models_.size(); ++m) {
            page_ += m ? ", " : "";
            page_ += "<span style=\"color:";
            page_ += model_colour(m);
            page_ += "\">&#9632;</span> ";
            html_text(page_, models_[m]);
        }
        if (models_.empty()) page_ += "none";
        page_ +=
            ".</p>\n<table class=\"r-table\">\n<tr><th>run</th><th>title</th><th>plot "
            "file</th><th>models</th><th>check</th><th>species without a block "
            "(explain)</th></tr>\n";
        for (std::size_t k = 0; k < runs_.size(); ++k) {
            const RunFacts& r = runs_[k];
            page_ +=
                "<tr id=\"row-" + std::to_string(k + 1) + "\"><td>" + run_link(k) + "</td><td>";
            html_text(page_, r.title);
            page_ += "</td><td>";
            html_text(page_, r.file);
            if (!r.compared)
                page_ += " <span class=\"r-bad\">(not compared: see the messages)</span>";
            page_ += "</td><td>";
            for (std::size_t i = 0; i < r.models.size(); ++i) {
                page_ += i ? ", " : "";
                html_text(page_, r.models[i]);
            }
            page_ += "</td><td>";
            verdict(r);
            page_ += "</td><td>";
            if (!r.explained.ended.empty()) {
                page_ += "<span class=\"r-bad\">";
                html_text(page_, text_.utf8(r.explained.ended));
                page_ += "</span>";
            }
            for (const auto& [species, why] : r.explained.absent) {
                page_ += "<div><b>";
                html_text(page_, text_.utf8(species));
                page_ += "</b>: ";
                html_text(page_, text_.utf8(why));
                page_ += "</div>";
            }
            if (r.explained.ended.empty() && r.explained.absent.empty()) page_ += "none";
            page_ += "</td></tr>\n";
        }
        page_ += "</table>\n</section>\n";
    }

    void verdict(const RunFacts& r) {
        if (!r.verdict) {
            page_ += "<span class=\"r-bad\">not checked: no run data file</span>";
            return;
        }
        const RunVerdict& v = *r.verdict;
        if (!v.read) {
            page_ += "<span class=\"r-bad\">cannot be read: ";
            html_text(page_, v.error);
            page_ += "</span>";
        } else if (v.sound()) {
            page_ +=
                "<span class=\"r-met\">sound</span> (" + std::to_string(v.records) + " records)";
        } else {
            page_ += "<span class=\"r-bad\">" + std::to_string(v.problems.size()) +
                     (v.problems.size() == 1 ? " problem" : " problems") + "</span>";
            for (const std::string& p : v.problems) {
                page_ += "<div class=\"r-note\">";
                html_text(page_, text_.utf8(p));
                page_ += "</div>";
            }
        }
    }

    // ---- Δ(O3 − NO) -----------------------------------------------------------------------

    std::string delta_name() const { return "Δ(" + o_.compare.ozone + " − " + o_.compare.no + ")"; }

    void delta() {
        const std::string name = delta_name();
        page_ += "<section id=\"delta\">\n<h2>";
        html_text(page_, name);
        page_ += " run by run</h2>\n<p>The error of each model's ";
        html_text(page_, name);
        page_ +=
            " as a percentage of the measured change, (model &#8722; measured) / measured "
            "&#215; 100, at the last time both are known, then at each whole hour of the "
            "run.</p>\n";
        Chart last;
        last.id = "delta-last";
        last.title = name + " error at the last time, per run and model";
        last.xlabel = "run";
        last.ylabel = "error (%)";
        last.legend = models_;
        last.lines.push_back({0, false, false, "no error"});
        for (const RunFacts& r : runs_) last.names.push_back(r.id);
        Chart hourly;
        hourly.id = "delta-hours";
        hourly.title = name + " error at each whole hour, per run and model";
        hourly.xlabel = "hours since the run start";
        hourly.ylabel = "error (%)";
        hourly.legend = models_;
        hourly.lines.push_back({0, false, false, "no error"});
        std::size_t most_hours = 0;
        for (const DeltaError& d : deltas_) {
            const std::string who = runs_[d.run].id + " " + models_[d.model] + side_text(d.side);
            const double e = error_percent(d.f.last_model, d.f.last_measured);
            // The models of a run side by side in its place along the axis.
            const double apart =
                models_.size() < 2
                    ? 0
                    : (static_cast<double>(d.model) / static_cast<double>(models_.size() - 1) -
                       0.5) *
                          0.5;
            if (std::isfinite(e))
                last.marks.push_back(
                    {static_cast<double>(d.run) + apart, e, d.model,
                     who + ": " + short_number(e) + " % at " + short_number(d.f.last_t) + " min"});
            for (const Pair& h : d.hours) {
                const double he = error_percent(h.model, h.measured);
                // Marks of many runs and hours: without tooltips (the table has their values).
                if (std::isfinite(he)) hourly.marks.push_back({h.t / 60, he, d.model, {}});
            }
            most_hours = std::max(most_hours, d.hours.size());
        }
        svg_chart(page_, last);
        svg_chart(page_, hourly);
        // The table: the last time, then each whole hour.
        std::vector<double> hours;
        for (const DeltaError& d : deltas_)
            for (const Pair& h : d.hours)
                if (std::find(hours.begin(), hours.end(), h.t) == hours.end()) hours.push_back(h.t);
        std::sort(hours.begin(), hours.end());
        page_ +=
            "<table class=\"r-table r-delta\" id=\"delta-table\">\n<tr><th>run</th><th>model</th>"
            "<th>side</th><th>last t (min)</th><th>measured</th><th>model</th><th>error "
            "%</th>";
        for (double h : hours) page_ += "<th>" + short_number(h / 60) + " h error %</th>";
        page_ += "<th>note</th></tr>\n";
        for (const DeltaError& d : deltas_) {
            page_ += "<tr><td>" + run_link(d.run) + "<td>";
            html_text(page_, models_[d.model]);
            page_ += "<td>" + (d.side ? std::to_string(d.side) : std::string());
            for (const double v : {d.f.last_t, d.f.last_measured, d.f.last_model,
                                   error_percent(d.f.last_model, d.f.last_measured)})
                page_ += "<td>" + short_number(v);
            for (double h : hours) {
                const auto at = std::find_if(d.hours.begin(), d.hours.end(),
                                             [&](const Pair& p) { return p.t == h; });
                page_ += "<td>" + short_number(at == d.hours.end()
                                                   ? NAN
                                                   : error_percent(at->model, at->measured));
            }
            page_ += "<td>";
            html_text(page_, d.reason);
            page_ += "</tr>\n";
        }
        page_ += "</table>\n";
        if (deltas_.empty()) {
            page_ += "<p>No run has blocks for both ";
            html_text(page_, o_.compare.ozone);
            page_ += " and ";
            html_text(page_, o_.compare.no);
            page_ += ".</p>\n";
        }
        page_ += "</section>\n";
    }

    static std::string side_text(int side) { return side ? " side " + std::to_string(side) : ""; }

    // ---- pooled figures -------------------------------------------------------------------

    void pooled() {
        const ReportGoals& g = o_.goals;
        page_ +=
            "<section id=\"pooled\">\n<h2>Pooled figures per species and model</h2>\n<p>The "
            "pairs of every run and side put together (as <code>pkdtool compare "
            "--pool</code>). Goals: |NMB| &#8804; " +
            short_number(g.nmb) + " %, NME &#8804; " + short_number(g.nme) +
            " %, |peak accuracy| &#8804; " + short_number(g.peak) +
            " %; a figure outside its goal is marked <span class=\"r-miss\">missed</span>. "
            "Peak accuracy: (max model &#8722; max measured) / max measured &#215; 100, the "
            "two maxima over all pairs.</p>\n";
        page_ += "<table class=\"r-table\" id=\"pooled-table\">\n<tr>";
        for (const TableField& f : pool_fields()) {
            page_ += "<th>";
            html_text(page_, f.head);
            page_ += "</th>";
        }
        page_ += "<th>goals</th></tr>\n";
        for (const PoolRow& p : pooled_) {
            const std::vector<std::string> c = cells(p);
            std::vector<std::string> missed;
            page_ += "<tr>";
            for (std::size_t i = 0; i < c.size(); ++i) {
                const TableField& f = pool_fields()[i];
                const std::string_view key = f.csv;
                bool miss = false;
                if (p.f.n > 0) {
                    if (key == "nmb_percent") miss = !within(p.f.nmb, g.nmb);
                    if (key == "nme_percent") miss = !within(p.f.nme, g.nme);
                    if (key == "peak_percent") miss = !within(p.f.peak, g.peak);
                }
                if (miss) missed.push_back(f.head);
                if (f.kind == TableField::Number) {
                    page_ += miss ? "<td class=\"r-num r-miss\"" : "<td class=\"r-num\"";
                    if (!c[i].empty()) page_ += " title=\"" + c[i] + "\"";
                    page_ += " data-field=\"";
                    page_ += f.csv;
                    page_ += "\">";
                    page_ += c[i].empty() ? "" : short_number(std::stod(c[i]));
                    page_ += "</td>";
                } else {
                    page_ += "<td>";
                    html_text(page_, c[i]);
                    page_ += "</td>";
                }
            }
            if (p.f.n == 0) {
                page_ += "<td class=\"r-note\">no pairs</td>";
            } else if (missed.empty()) {
                page_ += "<td class=\"r-met\">met</td>";
            } else {
                page_ += "<td class=\"r-miss\">missed: ";
                for (std::size_t i = 0; i < missed.size(); ++i)
                    page_ += (i ? ", " : "") + html_escaped(missed[i]);
                page_ += "</td>";
            }
            page_ += "</tr>\n";
        }
        page_ += "</table>\n</section>\n";
    }

    // ---- scatter --------------------------------------------------------------------------

    void scatter() {
        const double nme = o_.goals.nme / 100;
        page_ +=
            "<section id=\"scatter\">\n<h2>Model against measured</h2>\n<p>All runs "
            "pooled; the 1 : 1 line and, dashed, the lines of the NME goal (model = (1 "
            "&#177; " +
            short_number(o_.goals.nme) + " %) &#215; measured). At most " +
            std::to_string(SCATTER_POINTS) +
            " pairs of each model are shown: past that, every second, fourth, ... pair "
            "in run order.</p>\n";
        for (std::size_t s = 0; s < species_.size(); ++s) {
            Chart c;
            c.id = "scatter-" + std::to_string(s + 1);
            c.title = species_[s] + ": model against measured";
            c.xlabel = species_[s] + " measured";
            c.ylabel = species_[s] + " model";
            c.legend = models_;
            c.square = true;
            c.lines = {{1, true, false, "1 : 1"},
                       {1 + nme, true, true, "NME goal"},
                       {1 - nme, true, true, "NME goal"}};
            for (std::size_t m = 0; m < models_.size(); ++m) {
                const auto it = samples_.find({species_[s], m});
                if (it == samples_.end()) continue;
                for (const Pair& p : it->second.kept)
                    c.marks.push_back({p.measured, p.model, m, {}});
            }
            page_ +=
                "<div class=\"r-scatter\" id=\"scatter-figure-" + std::to_string(s + 1) + "\"><h3>";
            html_text(page_, species_[s]);
            page_ += "</h3>\n";
            svg_chart(page_, c);
            page_ += "</div>\n";
        }
        if (species_.empty()) page_ += "<p>No species has model results.</p>\n";
        page_ += "</section>\n";
    }

    // ---- one section per run --------------------------------------------------------------

    void section(std::size_t k) {
        const RunFacts& r = runs_[k];
        const std::string n = std::to_string(k + 1);
        page_ += "<section class=\"r-run\" id=\"run-" + n + "\">\n<h2>";
        html_text(page_, r.id);
        if (!r.title.empty()) {
            page_ += ": ";
            html_text(page_, r.title);
        }
        page_ += "</h2>\n<p><a href=\"#row-" + n + "\">back to the run table</a></p>\n";
        Silenced quiet;
        // One loaded plot file for the figure and the table: its run and results read once.
        LoadedPlotFile f(r.file, text_);
        if (!r.compared || !f.read("more than report reads")) {
            page_ += "<p class=\"r-bad\">Not compared: ";
            html_text(page_, r.file);
            page_ += " is a bad input (pkdtool's messages say why).</p>\n</section>\n";
            return;
        }
        PlotOptions p;
        p.file = r.file;
        p.calc = o_.compare.calc;
        p.calc_dir = o_.compare.calc_dir;
        p.species = o_.compare.species;
        p.encoding = o_.compare.encoding;
        p.model_tolerance = FIGURE_TOLERANCE_PX;
        OutputBuffer svg;
        page_ += "<div class=\"r-figure\" id=\"figure-" + n + "\">\n";
        if (draw_plot(p, f, std::string(fs::path(r.file).filename()), svg))
            inline_figure(svg.view(), "f" + n + "-");
        else
            page_ +=
                "<p class=\"r-bad\">The figure is not drawn: more points than plot draws.</p>\n";
        page_ += "</div>\n";
        Texts texts;  // before the rows, which view its texts
        std::vector<CompareRow> rows;
        std::vector<bool> found(o_.compare.species.size(), false);
        if (compare_plot(o_.compare, f, texts, rows, found)) compare_table(rows);
        page_ += "</section>\n";
    }

    // plot's picture as an element of the page: without its XML declaration and namespace
    // attribute (an <svg> in HTML has its namespace), its clip paths named apart from those of
    // the other figures.
    void inline_figure(std::string_view svg, const std::string& prefix) {
        if (svg.starts_with("<?xml")) svg.remove_prefix(std::min(svg.size(), svg.find('\n') + 1));
        const std::string_view xmlns = " xmlns=\"http://www.w3.org/2000/svg\"";
        if (const std::size_t at = svg.find(xmlns); at != std::string_view::npos && at < 200) {
            page_ += svg.substr(0, at);
            svg.remove_prefix(at + xmlns.size());
        }
        // A style in an <svg> of the page holds for the whole page: the figures share the
        // first one's.
        if (styled_) {
            const std::size_t from = svg.find("<style>"), to = svg.find("</style>");
            if (from != std::string_view::npos && to != std::string_view::npos && from < to) {
                page_ += svg.substr(0, from);
                svg.remove_prefix(to + 8);
            }
        }
        styled_ = true;
        const std::string_view id = "id=\"clip", url = "url(#clip";
        while (!svg.empty()) {
            const std::size_t a = svg.find(id), b = svg.find(url);
            const std::size_t at = std::min(a, b);
            if (at == std::string_view::npos) break;
            const std::string_view what = at == a ? id : url;
            page_ += svg.substr(0, at + what.size() - 4);  // up to "clip"
            page_ += prefix;
            page_ += "clip";
            svg.remove_prefix(at + what.size());
        }
        page_ += svg;
    }

    void compare_table(const std::vector<CompareRow>& rows) {
        page_ += "<table class=\"r-table r-compare\">\n<tr>";
        const std::span<const TableField> fields = compare_fields();
        for (std::size_t i = 1; i < fields.size(); ++i) {  // not the run: the section's
            page_ += "<th>";
            html_text(page_, fields[i].head);
            page_ += "</th>";
        }
        page_ += "</tr>\n";
        for (const CompareRow& r : rows) {
            const std::vector<std::string> c = cells(r);
            page_ += "<tr>";
            for (std::size_t i = 1; i < c.size(); ++i) {
                page_ += "<td>";
                if (fields[i].kind == TableField::Number)
                    page_ += c[i].empty() ? "" : short_number(std::stod(c[i]));
                else
                    html_text(page_, c[i]);
            }
            page_ += "</tr>\n";
        }
        page_ += "</table>\n";
    }

    void delta_csv(OutputBuffer& out) const {
        out += "run,model,side,at,minutes,measured,model_value,error_percent,reason";
        csv_end(out);
        auto line = [&](const DeltaError& d, const char* at, double t, double o, double m,
                        const std::string& reason) {
            csv_text(out, runs_[d.run].id);
            out += ',';
            csv_text(out, models_[d.model]);
            out += ',';
            out += d.side ? std::to_string(d.side) : "";
            out += ',';
            out += at;
            out += ',' + number_text(t) + ',' + number_text(o) + ',' + number_text(m) + ',' +
                   number_text(error_percent(m, o)) + ',';
            csv_text(out, reason);
            csv_end(out);
        };
        for (const DeltaError& d : deltas_) {
            line(d, "last", d.f.last_t, d.f.last_measured, d.f.last_model, d.reason);
            for (const Pair& h : d.hours) line(d, "hour", h.t, h.measured, h.model, "");
        }
    }

    const ReportOptions& o_;
    TextDecoder text_;
    OutputBuffer& page_;
    std::vector<RunFacts> runs_;
    std::vector<std::string> models_;   // in the order they first come
    std::vector<std::string> species_;  // of the scatter, in the order they first come
    Pool pool_;
    std::vector<PoolRow> pooled_;
    std::vector<DeltaError> deltas_;
    std::map<std::pair<std::string, std::size_t>, Sample> samples_;  // species, model
    OutputBuffer* rows_csv_ = nullptr;
    bool rows_header_ = false;
    bool styled_ = false;  // a figure with its style is in the page
};

// The goals of the site file's [report] table into g: nmb, nme and peak, each a number of
// per cent at least 0 (an integer or a decimal). False, with the error naming its line on
// standard error, for another value; a key of its own is a warning.
bool read_goals(const SiteFile& site, ReportGoals& g) {
    if (!site.document) return true;
    const toml::table* t = site.document->root["report"].as_table();
    if (!t) return true;
    for (const auto& [key, node] : *t) {
        const std::string k(key.str());
        const int line = static_cast<int>(node.source().begin.line);
        double* goal = k == "nmb" ? &g.nmb : k == "nme" ? &g.nme : k == "peak" ? &g.peak : nullptr;
        if (!goal) {
            warn(site.path, line,
                 "report." + excerpt(k) + ": not a goal (nmb, nme, peak), passed over");
            continue;
        }
        const std::optional<double> v = node.value<double>();
        if (!v || !(*v >= 0) || !std::isfinite(*v)) {
            message(site.path, "line " + std::to_string(line) + ": report." + k +
                                   ": a number of per cent, 0 or more, expected");
            return false;
        }
        *goal = *v;
    }
    return true;
}

bool parse_report_options(const Args& args, ReportOptions& o, int& status) {
    if (const auto st = parse_options("report", args, o, o.compare.files)) {
        status = *st;
        return false;
    }
    o.compare.keep_pairs = true;
    if (o.compare.files.empty()) {
        status = usage_error("report", "no plot file given");
        return false;
    }
    if (!load_site_file(o.compare.site_file, o.compare.site) ||
        !read_goals(o.compare.site, o.goals)) {
        status = EXIT_INPUT;
        return false;
    }
    // DIR/, or a directory without an extension, holds DIR/report.html; a name with an
    // extension is the page's file, a directory of that name or not.
    if (o.out.back() == '/' || (fs::path(o.out).extension().empty() && is_directory(o.out))) {
        if (const int e = make_directories(o.out)) {
            message(o.out, std::string("cannot make the directory: ") + std::strerror(e));
            status = EXIT_INPUT;
            return false;
        }
        o.out += std::string(o.out.back() == '/' ? "" : "/") + "report.html";
    }
    return true;
}

}  // namespace

const Declaration REPORT{
    REPORT_OPTIONS, "FILE.SPL...", Operands::First, "an archive of runs evaluated in one HTML page",
    "Write one self-contained HTML page (no script, font, file or address outside it) that\n"
    "evaluates the models of many runs, run in the site directory like compare: what was\n"
    "evaluated (each run with its title, models, check's verdict on its run data file and\n"
    "explain's reason for each species of the species list without a block); the error of\n"
    "Δ(O3 - NO) per run and model at the last time and at each whole hour, as charts and a\n"
    "table; compare --pool's figures per species and model held against the goals |NMB| <=\n"
    "15 %, NME <= 35 %, |peak accuracy| <= 20 %; model against measured per species with\n"
    "the 1:1 line and the NME goal's lines; and per run its figure as plot draws it (model\n"
    "lines within 0.75 pixel of their rows) and its compare table. --csv-dir writes the\n"
    "tables as CSV beside it. A progress line on standard error when it is a terminal and\n"
    "the work takes more than a second (--quiet: none). A plot file that is a bad input is\n"
    "shown as not compared, and the status is 2.\n"};

int cmd_report(const Args& args) {
    ReportOptions o;
    int status = EXIT_OK;
    if (!parse_report_options(args, o, status)) return status;
    if (!o.csv_dir.empty()) {
        if (const int e = make_directories(o.csv_dir)) {
            message(o.csv_dir, std::string("cannot make the directory: ") + std::strerror(e));
            return EXIT_INPUT;
        }
    }
    Output file;
    if (!open_output(o.out, file)) return EXIT_INPUT;
    OutputBuffer page(file);
    Progress progress(!o.quiet);
    Report report(o, page);
    Output rows_file;
    OutputBuffer rows_csv;
    const std::string rows_name = o.csv_dir + "/rows.csv";
    if (!o.csv_dir.empty()) {
        if (!open_output(rows_name, rows_file)) return EXIT_INPUT;
        rows_csv = OutputBuffer(rows_file);
        report.rows_into(rows_csv);
    }
    const bool all = report.gather(progress);
    report.finish_pool();
    report.write_page(progress);
    if (!commit_output(o.out, page)) return EXIT_INPUT;
    if (!o.csv_dir.empty() && !commit_output(rows_name, rows_csv)) return EXIT_INPUT;
    std::string err, failed;
    if (!o.csv_dir.empty() && !report.write_csv(err, failed)) {
        message(failed, err);
        return EXIT_INPUT;
    }
    return all ? EXIT_OK : EXIT_INPUT;
}

}  // namespace pkdtool
