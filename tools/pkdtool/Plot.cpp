// plot: draws a plot file as one SVG picture. The run of its data source is opened as
// vaduvav opens it (the PKD= prefix of MODELING.PRM, backslashes, letter case) and read by
// the program's reader; model results come from CSV files given on the command line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "recio/Program.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/Capture.h"
#include "tools/pkdtool/ChannelNames.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Common.h"
#include "tools/pkdtool/Csv.h"
#include "tools/pkdtool/RunSeries.h"
#include "tools/pkdtool/SplReader.h"
#include "tools/pkdtool/Svg.h"

namespace pkdtool {
namespace {

// Names, sources and file names compare without regard to letter case, and as far as a
// zero byte (as C strings: what follows a zero byte is not compared).
bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           recio::same_ignoring_case(a.substr(0, a.find('\0')), b.substr(0, b.find('\0')));
}

void warn(const std::string& file, int line, const std::string& text) {
    message(file, "line " + std::to_string(line) + ": " + text);
}

// Model results of one source: a column per name, NaN where a cell gives no value.
struct ModelTable {
    std::string file;
    std::vector<std::string> names;
    std::vector<double> minutes;
    std::vector<std::vector<double>> columns;
};

// The CSV form: a header row "minutes,NAME1,NAME2,...", then one row per time.
bool read_model_table(const std::string& file, ModelTable& t) {
    std::string text, err;
    if (!read_whole(file, text, err)) {
        message(file, err);
        return false;
    }
    t.file = file;
    const std::vector<CsvRecord> recs = csv_records(text);
    if (recs.empty() || !recs[0].error.empty() || recs[0].fields.empty() ||
        !same_text(recs[0].fields[0], "minutes")) {
        message(file, "line 1: header row 'minutes,NAME1,NAME2,...' expected");
        return false;
    }
    for (std::size_t i = 1; i < recs[0].fields.size(); ++i)
        t.names.emplace_back(trimmed(recs[0].fields[i]));
    t.columns.resize(t.names.size());
    for (std::size_t r = 1; r < recs.size(); ++r) {
        const CsvRecord& rec = recs[r];
        if (!rec.error.empty()) {
            warn(file, rec.line, rec.error + ": row left out");
            continue;
        }
        if (rec.fields.size() != t.names.size() + 1) {
            warn(file, rec.line,
                 std::to_string(rec.fields.size()) + " fields where the header has " +
                     std::to_string(t.names.size() + 1) + ": row left out");
            continue;
        }
        double m = 0;
        if (!csv_number(rec.fields[0], m) || !std::isfinite(m)) {
            warn(file, rec.line, "minutes '" + rec.fields[0] + "' is no number: row left out");
            continue;
        }
        std::vector<double> row(t.names.size(), NAN);
        bool ok = true;
        for (std::size_t c = 0; c < t.names.size() && ok; ++c) {
            const std::string& f = rec.fields[c + 1];
            if (trimmed(f).empty()) continue;
            if (!csv_number(f, row[c])) {
                warn(file, rec.line, t.names[c] + " value '" + f + "' is no number: row left out");
                ok = false;
            }
        }
        if (!ok) continue;
        t.minutes.push_back(m);
        for (std::size_t c = 0; c < row.size(); ++c) t.columns[c].push_back(row[c]);
    }
    return true;
}

// The run of the plot file, opened and read as vaduvav opens and reads it in the current
// directory. name is the run data file name as the program built it.
bool open_site_run(const std::string& runid, pelk::RunRecord& run, std::string& name) {
    spl::CommandLine cmd;
    spl::Settings set;
    bool ok = false;
    const std::vector<std::string> lines =
        captured([&] {
            recio::Routine here("PKDTOOL");
            set.PLTFIL = "PLTNAMES.LIS";
            // A missing configuration leaves the defaults; vaduvav would create it empty.
            if (recio::open(spl::LIST_UNIT, {.file = "MODELING.PRM", .status = "OLD"}) == 0) {
                recio::check(recio::close(spl::LIST_UNIT));
                spl::site_configuration(cmd, set);
            }
            cmd.RUNID = runid;
            cmd.LRUNID = cmd.LRUN = static_cast<int16_t>(cmd.RUNID.trimmed_length());
            spl::open_run(cmd, set, run, {.file = "NUL"});
            ok = true;
            recio::close_all();
        }).lines();
    name = std::string(cmd.LINE.trim());
    if (name.empty()) name = runid;
    for (const std::string& l : lines)
        if (const std::string shown = reader_note(l, run); !shown.empty()) message(name, shown);
    return ok;
}

// The channel a data line names, by the selection's rule (spl/SeriesMatch.h): its name's 8
// bytes as they stand. A name of the edited form longer than 8 names no channel.
spl::SeriesMatch line_channel(const pelk::RunRecord& run, const SplSeries& s) {
    if (s.name_bytes.size() != recio::Text<8>::size()) return {};
    const std::optional<int> id =
        s.instrument_overflow ? std::nullopt : std::optional<int>(s.instrument);
    return spl::match_series(run, recio::Text<8>(s.name_bytes), id, s.side);
}

// The line's name for a message: as written, or every byte shown when it holds any that
// would not show.
std::string line_name(const SplSeries& s) {
    const bool plain = std::all_of(s.name.begin(), s.name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    return plain ? s.name : shown_name(s.name_bytes);
}

// Points 1 to the measured count, broken where the value is missing or no finite number.
// minutes holds the minutes of the times of the channel's time set.
void measured_curve(const pelk::RunRecord& run, int16_t c, std::span<const int16_t> minutes,
                    Curve& k) {
    const int n = measured_points(run, c);
    std::vector<XY> piece;
    for (int p = 1; p <= n; ++p) {
        const float v = run.CHVAL(p, c);
        if (is_missing(v) || !std::isfinite(v)) {
            if (!piece.empty()) k.pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        if (piece.empty())
            piece.reserve(static_cast<std::size_t>(n) - static_cast<std::size_t>(p) + 1);
        const int16_t m = minutes[static_cast<std::size_t>(p - 1)];
        const XY at{static_cast<double>(m), static_cast<double>(v)};
        piece.push_back(at);
        if (const std::string_view flag = trimmed(run.CHFLAG(p, c).view()); !flag.empty())
            k.flags.push_back({at, flag, m, v});
    }
    if (!piece.empty()) k.pieces.push_back(std::move(piece));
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
    std::vector<std::pair<std::string, std::string>> calc;  // SOURCE, FILE
    std::vector<std::string> species;
};

class Plotter {
public:
    Plotter(const Options& o, const SplFile& spl) : o_(o), spl_(spl) {}

    // False when an input is bad; the messages are out.
    bool prepare() {
        for (const auto& [source, file] : o_.calc) {
            bool known = false;
            for (const auto& [n, s] : spl_.models) known |= same_text(s.text, source);
            if (!known)
                message(file, "no model source '" + source + "' in " + o_.file + ": not drawn");
            ModelTable t;
            if (!read_model_table(file, t)) return false;
            tables_.emplace_back(source, std::move(t));
        }
        for (const std::string& s : o_.species) {
            bool found = false;
            for (const SplBlock& b : spl_.blocks) found |= same_text(b.name, s);
            if (!found) message(o_.file, "no species block '" + s + "'");
        }
        bool data = false;
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b))
                for (const SplSeries& s : b.series) data |= s.kind == SplSeries::Kind::Data;
        if (!data) return true;
        run_ = std::make_unique<pelk::RunRecord>();
        pelk::reset(*run_);
        if (!o_.run.empty()) {
            LoadedRun l;
            run_name_ = o_.run;
            return load_run(o_.run, *run_, l);
        }
        const auto d1 = spl_.runs.find(1);
        if (d1 == spl_.runs.end()) {
            message(o_.file, "no data source line '%D1 PELK RUN' (name the run with --run)");
            return false;
        }
        if (!open_site_run(d1->second.text, *run_, run_name_)) {
            message(run_name_, "the run of " + o_.file + " line " +
                                   std::to_string(d1->second.line) + " cannot be read");
            return false;
        }
        return true;
    }

    // The page into out, drawn block by block so that only one panel's points are held at a
    // time.
    void draw(OutText& out, std::string_view title) {
        std::vector<int> rows;
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b)) rows.push_back(static_cast<int>(b.series.size()));
        if (run_) minutes_.emplace(*run_);
        SvgPage page(out, title, rows);
        for (const SplBlock& b : spl_.blocks) {
            if (!wanted(b)) continue;
            Panel p;
            p.species = b.name;
            p.title = b.title;
            p.xlabel = spl_.xlabel;
            p.ylabel = spl_.ylabel;
            p.xmin = spl_.xmin;
            p.xmax = spl_.xmax;
            p.xdig = spl_.xdig;
            p.ydig = spl_.ydig;
            block_name_ = b.name;
            for (const SplSeries& s : b.series) p.curves.push_back(curve(s));
            page.add(p);
        }
        page.finish();
    }

private:
    bool wanted(const SplBlock& b) const {
        if (o_.species.empty()) return true;
        for (const std::string& s : o_.species)
            if (same_text(b.name, s)) return true;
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

    Curve curve(const SplSeries& s) {
        Curve k;
        k.key = s.key;
        k.legend = s.label;
        // A model series under another name than its block's (the name of the species in
        // the model results) shows that name.
        if (s.kind == SplSeries::Kind::Model && !same_text(s.name, block_name_))
            k.legend += ", " + s.name;
        k.colour = colour_of(s);
        if (s.kind == SplSeries::Kind::Data) {
            k.measured = true;
            if (s.source != 1) {
                warn(o_.file, s.line,
                     "data source %D" + std::to_string(s.source) +
                         " is not drawn: only %D1 names the run");
                k.not_drawn = "data source %D" + std::to_string(s.source) + " not read";
                return k;
            }
            const std::string name = line_name(s);
            if (s.instrument_overflow) {
                warn(o_.file, s.line,
                     name + " instrument *****: an identifier below -9999 does not fit the " +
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
                warn(o_.file, s.line, "no channel " + what + " in " + run_name_ + twins);
                k.not_drawn = "no channel " + what + " in the run";
                return k;
            }
            if (!twins.empty())
                warn(o_.file, s.line,
                     what + ": channel " + std::to_string(c) + " " +
                         shown_name(run_->CHANTAB.CHNAME(c).view()) +
                         " drawn, the channel the line names in all 8 bytes" + twins);
            measured_curve(*run_, c, minutes_->of(run_->CHANTAB.CHTSET(c)), k);
            return k;
        }
        k.measured = false;
        k.dash = s.source - 1;
        const auto src = spl_.models.find(s.source);
        if (src == spl_.models.end()) {
            warn(o_.file, s.line, "model source %C" + std::to_string(s.source) + " not defined");
            k.not_drawn = "model source %C" + std::to_string(s.source) + " not defined";
            return k;
        }
        const ModelTable* t = nullptr;
        for (const auto& [source, table] : tables_)
            if (same_text(source, src->second.text)) t = &table;
        if (!t) {
            k.not_drawn = "no results given for " + src->second.text;
            return k;
        }
        for (std::size_t col = 0; col < t->names.size(); ++col)
            if (same_text(t->names[col], s.name)) {
                model_curve(*t, col, k);
                return k;
            }
        warn(o_.file, s.line, "no column " + s.name + " in " + t->file);
        k.not_drawn = "no column " + s.name + " in " + t->file;
        return k;
    }

    const Options& o_;
    const SplFile& spl_;
    std::vector<std::pair<std::string, ModelTable>> tables_;
    std::unique_ptr<pelk::RunRecord> run_;
    std::optional<SetMinutes> minutes_;
    std::string run_name_;
    std::string block_name_;
    std::map<std::string, int> data_colours_, model_colours_;
};

std::string default_output(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        same_text(std::string_view(file).substr(dot), ".SPL"))
        return file.substr(0, dot) + ".svg";
    return file + ".svg";
}

const char* const kHelp =
    "Usage: pkdtool plot FILE.SPL [-o OUT.svg] [--run FILE.PKD] [--calc SOURCE=FILE.csv ...]\n"
    "                    [--species NAME ...]\n"
    "Draw a plot file as one self-contained SVG picture (default FILE.svg beside the plot\n"
    "file; -o - for standard output): one panel per species block, the data series from the\n"
    "run named by '%D1 PELK RUN' (found as vaduvav finds it in the current directory, or\n"
    "given with --run), model series from CSV files with a header row 'minutes,NAME1,...'\n"
    "given per model source as written after CALC (e.g. --calc 'ABC123A;MODA=moda.csv').\n"
    "--species draws only the named blocks (repeatable). --quiet (-q) leaves out the old\n"
    "RunID note.\n";

}  // namespace

int cmd_plot(const Args& args) {
    if (wants_help(args, kHelp)) return EXIT_OK;
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "-o" || a == "--run" || a == "--calc" || a == "--species") {
            if (!has_value) return usage_error("plot", "plot: " + a + " needs a value");
            const std::string& v = args[++i];
            if (a == "-o") {
                o.out = v;
            } else if (a == "--run") {
                o.run = v;
            } else if (a == "--species") {
                o.species.push_back(v);
            } else {
                const std::size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
                    return usage_error("plot", "plot: --calc needs SOURCE=FILE.csv");
                o.calc.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            }
        } else if (a == "--quiet" || a == "-q") {
            quiet_notes();
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("plot", "plot: unknown option " + a);
        } else if (!o.file.empty()) {
            return usage_error("plot", "plot: one plot file expected");
        } else {
            o.file = a;
        }
    }
    if (o.file.empty()) return usage_error("plot", "plot: no plot file given");
    if (o.out.empty()) o.out = default_output(o.file);

    std::string text, err;
    if (!read_whole(o.file, text, err)) {
        message(o.file, err);
        return EXIT_INPUT;
    }
    std::vector<SplWarning> warnings;
    const SplFile spl = read_spl(text, warnings);
    if (spl.understood == 0) {
        message(o.file, "not a plot file: no line is a directive, source, block or series");
        return EXIT_INPUT;
    }
    for (const SplWarning& w : warnings) warn(o.file, w.line, w.text);

    Plotter p(o, spl);
    if (!p.prepare()) return EXIT_INPUT;
    // The picture goes to its file a block at a time as it is drawn; the file is put in
    // place once whole.
    Output out;
    if (!out.open(o.out, err)) {
        message(o.out, err);
        return EXIT_INPUT;
    }
    OutText svg(out);
    const std::size_t slash = o.file.rfind('/');
    p.draw(svg, slash == std::string::npos ? o.file : o.file.substr(slash + 1));
    if (!svg.commit(err)) {
        message(o.out, err);
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace pkdtool
