// compare: model against measurement in numbers. Each model series of a plot file that has
// results is paired with the measured series of its side in its block (the channel its data
// line names, found as plot finds it), and the figures of the pairs (Comparison.h) make one
// row; with blocks for ozone and nitric oxide, Δ(O3 − NO) makes one more row per side and
// model. The rows of every plot file given go into one table: aligned text, CSV or JSON.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "tools/pkdtool/ChannelNames.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Comparison.h"
#include "tools/pkdtool/Csv.h"
#include "tools/pkdtool/InputStream.h"
#include "tools/pkdtool/Json.h"
#include "tools/pkdtool/LoadedRun.h"
#include "tools/pkdtool/MeasuredSeries.h"
#include "tools/pkdtool/ModelResults.h"
#include "tools/pkdtool/OutputBuffer.h"
#include "tools/pkdtool/PlotRun.h"
#include "tools/pkdtool/ReplacedFile.h"
#include "tools/pkdtool/SplReader.h"
#include "tools/pkdtool/TextEncoding.h"

namespace pkdtool {

struct CompareOptions {
    enum class Form { Text, Csv, Json };
    std::vector<std::string> files;  // plot files
    std::string out = "-";
    std::string run;  // the run data file, instead of the plot file's '%D1 PELK' line
    std::vector<CalcFile> calc;
    std::string calc_dir;
    std::vector<std::string> species;
    bool keep_flags = false;
    std::string ozone = "O3", no = "NO";
    CodePage encoding = CodePage::Cp437;
    Form form = Form::Text;
};

namespace {

// ---- rows -------------------------------------------------------------------------------

// A row's texts are views of texts held once for all the rows that show them (Texts): a
// plot file may have a hundred thousand lines under one long label or source.
struct Row {
    std::string_view run, species, source, name;  // UTF-8
    int side = 0;
    std::string_view unit;
    Figures f;
    std::string_view reason;  // why there are no pairs
};

// The most characters of a text of the plot file that a row shows (the run of its %D1 line,
// a species, model source, results column or unit), far more than vaduvav writes on a line:
// a table holds a row for each line of the file, each with these texts, so a text cut there
// keeps the table within a bounded multiple of the plot file's size.
constexpr std::size_t MAX_CELL = 256;

// The texts of the rows, each held once.
class Texts {
public:
    // s, cut after MAX_CELL characters with "…".
    std::string_view hold(std::string s) {
        std::size_t i = 0;
        for (std::size_t n = 0; i < s.size() && n < MAX_CELL; ++n) next_code_point(s, i);
        if (i < s.size()) s.replace(i, std::string::npos, "…");
        return keep(std::move(s));
    }
    // s whole (a note, which names files as they were given).
    std::string_view keep(std::string s) { return held_.emplace_back(std::move(s)); }

private:
    std::deque<std::string> held_;  // never moved, so the views stay
};

const char* const NO_RESULTS = "no results given";
const char* const NO_MEASURED = "no usable measured points";
const char* const NO_OVERLAP = "no overlap in time";
const char* const BEYOND_DOUBLE =
    "a sum or difference of the values passes the largest double (about 1.8e308): the figures "
    "it takes are left empty";

// The unit of a y-axis label: the text of its last parentheses ("Concentration (ppm)"), else
// the label.
std::string unit_of(const std::string& ylabel) {
    const std::size_t close = ylabel.rfind(')');
    const std::size_t open = close == std::string::npos ? close : ylabel.rfind('(', close);
    if (open == std::string::npos) return ylabel;
    return ylabel.substr(open + 1, close - open - 1);
}

// The side of a model series: the digit of its label's last "(N)", as vaduvav writes it
// when it plots both sides; 0 for none.
int model_side(const SplSeries& s) {
    const std::string_view l = recio::strip_trailing(s.label);
    if (l.size() >= 3 && l[l.size() - 1] == ')' && l[l.size() - 3] == '(' &&
        l[l.size() - 2] >= '1' && l[l.size() - 2] <= '9')
        return l[l.size() - 2] - '0';
    return 0;
}

// The figures of one plot file.
class FileComparison {
public:
    FileComparison(const CompareOptions& o, const std::string& file, const SplFile& spl,
                   const TextDecoder& text, Texts& texts)
        : o_(o), file_(file), spl_(spl), text_(text), texts_(texts) {}

    // False when an input is bad; the messages are out.
    bool prepare() {
        if (!results_.load(spl_, file_, o_.calc, o_.calc_dir, "compare", "not compared"))
            return false;
        const auto d1 = spl_.runs.find(1);
        // The run column: the run the plot file names, else the file given for it or the plot
        // file (names given on the command line are shown as they are).
        run_id_ = d1 != spl_.runs.end() && o_.run.empty()
                      ? texts_.hold(text_.utf8(d1->second.text))
                      : texts_.keep(o_.run.empty() ? file_ : o_.run);
        unit_ = texts_.hold(text_.utf8(unit_of(spl_.ylabel)));
        bool data = false;
        for (const SplBlock& b : spl_.blocks)
            if (wanted(b))
                for (const SplSeries& s : b.series) data |= s.kind == SplSeries::Kind::Data;
        if (!data) return true;
        run_ = std::make_unique<pelk::RunRecord>();
        pelk::reset(*run_);
        if (!o_.run.empty()) {
            LoadedRun l;
            l.text = text_;
            run_name_ = o_.run;
            if (!load_run(o_.run, *run_, l)) return false;
        } else if (d1 == spl_.runs.end()) {
            message(file_, "no data source line '%D1 PELK RUN' (name the run with --run)");
            return false;
        } else if (!open_site_run(d1->second.text, *run_, run_name_, text_)) {
            message(run_name_, "the run of " + file_ + " line " + std::to_string(d1->second.line) +
                                   " cannot be read");
            return false;
        }
        minutes_.emplace(*run_);
        return true;
    }

    bool wanted(const SplBlock& b) const {
        if (o_.species.empty()) return true;
        for (const std::string& s : o_.species)
            if (same_name(text_, b.name, s)) return true;
        return false;
    }

    void rows(std::vector<Row>& out) {
        const SplBlock* o3 = nullptr;
        const SplBlock* no = nullptr;
        for (const SplBlock& b : spl_.blocks) {
            if (!wanted(b)) continue;
            if (!o3 && same_name(text_, b.name, o_.ozone)) o3 = &b;
            if (!no && same_name(text_, b.name, o_.no)) no = &b;
            for (const SplSeries& s : b.series) {
                if (s.kind != SplSeries::Kind::Model) continue;
                Row r = row(b, s, species_of(b));
                const Series* model = model_of(s);
                const Series* measured = measured_of(b, model_side(s));
                if (!model)
                    r.reason = model_reason_;
                else if (!measured)
                    r.reason = no_measured_reason(b, model_side(s));
                else
                    figures_of(r, *measured, *model);
                out.push_back(r);
            }
        }
        if (o3 && no && o3 != no) delta_rows(*o3, *no, out);
    }

private:
    Row row(const SplBlock& b, const SplSeries& s, std::string_view species) {
        Row r;
        r.run = run_id_;
        r.species = species;
        r.side = model_side(s);
        auto [source, fresh] = sources_.try_emplace(s.source);
        if (fresh) {
            const auto src = spl_.models.find(s.source);
            source->second = texts_.hold(src == spl_.models.end() ? "%C" + std::to_string(s.source)
                                                                  : text_.utf8(src->second.text));
        }
        r.source = source->second;
        r.name = same_text(s.name, b.name) ? r.species : texts_.hold(text_.utf8(s.name));
        r.unit = unit_;
        return r;
    }

    std::string_view species_of(const SplBlock& b) {
        auto [at, fresh] = species_.try_emplace(&b);
        if (fresh) at->second = texts_.hold(text_.utf8(b.name));
        return at->second;
    }

    static void figures_into(Row& r, const std::vector<Pair>& p) {
        r.f = figures(p);
        const Figures& f = r.f;
        if (p.empty())
            r.reason = NO_OVERLAP;
        else if (!std::isfinite(f.mean_measured) || !std::isfinite(f.mean_model) ||
                 !std::isfinite(f.mb) || !std::isfinite(f.rmse) ||
                 !std::isfinite(f.last_difference))
            r.reason = BEYOND_DOUBLE;
    }

    // The figures of a measured and a model series, worked out once for the rows that pair
    // the same two (model series of one results column, data lines of one channel).
    void figures_of(Row& r, const Series& measured, const Series& model) {
        const auto [at, fresh] = figures_.try_emplace({&measured, &model});
        if (fresh) figures_into(at->second, pairs(measured, model));
        r.f = at->second.f;
        r.reason = at->second.reason;
    }

    // One row per side and model of the ozone block: its model series paired with the
    // nitric oxide block's series of the same model source.
    void delta_rows(const SplBlock& o3, const SplBlock& no, std::vector<Row>& out) {
        std::set<int> done;
        for (const SplSeries& s : o3.series) {
            if (s.kind != SplSeries::Kind::Model) continue;
            if (!done.insert(s.source).second) continue;
            if (delta_.empty())
                delta_ = texts_.hold("Δ(" + text_.utf8(o3.name) + "-" + text_.utf8(no.name) + ")");
            Row r = row(o3, s, delta_);
            r.name = r.species;
            const SplSeries* ns = first_model(no, s.source);
            const int side = model_side(s);
            const Series* o3_model = model_of(s);
            std::string_view why = model_reason_;
            const Series* no_model = ns ? model_of(*ns) : nullptr;
            if (o3_model) why = ns ? model_reason_ : NO_RESULTS;
            const Series* o3_measured = measured_of(o3, side);
            const Series* no_measured = measured_of(no, side);
            if (!o3_model || !no_model)
                r.reason = why;
            else if (!o3_measured || !no_measured)
                r.reason = no_measured_reason(o3_measured ? no : o3, side);
            else
                figures_into(r, delta_pairs(*o3_measured, *no_measured, *o3_model, *no_model));
            out.push_back(r);
        }
    }

    // The model points of a series; null without any (model_reason_ says why).
    const Series* model_of(const SplSeries& s) {
        const auto known = models_.find(&s);
        if (known != models_.end()) {
            model_reason_ = known->second.second;
            return known->second.first;
        }
        const Series* points = nullptr;
        std::string why = NO_RESULTS;
        const auto src = spl_.models.find(s.source);
        if (src == spl_.models.end()) {
            warn(file_, s.line, "model source %C" + std::to_string(s.source) + " not defined");
        } else {
            const ModelResults::Column col = results_.column(s.source, s.name, text_);
            if (col.lack == ModelResults::Lack::Column)
                warn(file_, s.line,
                     "no column " + excerpt(text_.utf8(s.name)) + " in " + col.table->file);
            if (col.lack == ModelResults::Lack::None) {
                points = column_points(col);
            } else if (col.lack == ModelResults::Lack::Rows) {
                why = "no rows in " + col.table->file;
            }
        }
        model_reason_ = texts_.keep(std::move(why));
        models_[&s] = {points, model_reason_};
        return points;
    }

    // The points of a results column, held once for all the model series that name it;
    // null without any.
    const Series* column_points(const ModelResults::Column& col) {
        const auto [at, fresh] = columns_.try_emplace({col.table, col.index});
        if (fresh) {
            at->second = model_series(col.table->minutes, col.table->columns[col.index]);
            if (at->second->empty()) at->second.reset();
        }
        return at->second ? &*at->second : nullptr;
    }

    // The first model series of the source in the block; null for none.
    const SplSeries* first_model(const SplBlock& b, int source) {
        auto& firsts = first_models_[&b];
        if (firsts.empty())
            for (const SplSeries& t : b.series)
                if (t.kind == SplSeries::Kind::Model) firsts.try_emplace(t.source, &t);
        const auto at = firsts.find(source);
        return at == firsts.end() ? nullptr : at->second;
    }

    // The usable measured points of the block's data series of the side; null without any.
    // A model series of no side has the block's only data series.
    const Series* measured_of(const SplBlock& b, int side) {
        const auto [at, fresh] = sides_.try_emplace({&b, side});
        if (fresh) at->second = data_series_of(b, side);
        const SplSeries* d = at->second;
        if (!d) return nullptr;
        const auto known = measured_.find(d);
        if (known != measured_.end()) return known->second;
        const Series*& m = measured_[d];
        if (const int16_t c = channel_of(*d); c != 0) {
            std::optional<Series>& points = channels_[c];
            if (!points) {
                points =
                    measured_series(*run_, c, minutes_->of(run_->CHANTAB.CHTSET(c)), o_.keep_flags);
            }
            m = points->empty() ? nullptr : &*points;
        }
        return m;
    }

    // Why measured_of has no points for the side in the block: several data series and none
    // of the side, or no usable points. The text of the first lives in texts_ with the rows.
    std::string_view no_measured_reason(const SplBlock& b, int side) {
        if (data_series_of(b, side)) return NO_MEASURED;
        std::size_t count = 0;
        for (const SplSeries& s : b.series) count += s.kind == SplSeries::Kind::Data ? 1 : 0;
        if (count < 2) return NO_MEASURED;
        return texts_.hold(std::to_string(count) + " data series in the block and " +
                           (side == 0 ? std::string("the model line names no side (N)")
                                      : "none of side " + std::to_string(side)) +
                           ": which to pair is not known");
    }

    // The data series of the side in the block, as measured_of takes it; null for none.
    static const SplSeries* data_series_of(const SplBlock& b, int side) {
        const SplSeries* d = nullptr;
        int count = 0;
        for (const SplSeries& s : b.series) {
            if (s.kind != SplSeries::Kind::Data) continue;
            ++count;
            if (side != 0 && s.side == side && !d) d = &s;
        }
        if (!d)
            for (const SplSeries& s : b.series)
                if (s.kind == SplSeries::Kind::Data && count == 1 && (side == 0 || s.side == 0))
                    d = &s;
        return d;
    }

    // The channel of a data line, warned of as plot warns of it; 0 for none.
    int16_t channel_of(const SplSeries& s) const {
        if (s.source != 1) {
            warn(file_, s.line,
                 "data source %D" + std::to_string(s.source) +
                     " is not compared: only %D1 names the run");
            return 0;
        }
        const std::string name = line_name(s, text_);
        if (s.instrument_overflow) {
            warn(file_, s.line,
                 name + " instrument *****: an identifier below -9999 does not fit the " +
                     "line's 5 columns, so the line names no channel: not compared");
            return 0;
        }
        const spl::SeriesMatch m = line_channel(*run_, s);
        const std::string what = name + " instrument " + std::to_string(s.instrument) +
                                 (s.side != 0 ? " side " + std::to_string(s.side) : "");
        std::string twins;
        for (const TwinFact& t : twin_facts(*run_, m.twins))
            twins += "; twin " + twin_text(t) + ", not compared";
        if (m.channel == 0) {
            warn(file_, s.line, "no channel " + what + " in " + run_name_ + twins);
            return 0;
        }
        if (!twins.empty())
            warn(file_, s.line,
                 what + ": channel " + std::to_string(m.channel) + " " +
                     shown_name(run_->CHANTAB.CHNAME(m.channel).view()) +
                     " compared, the channel the line names in all 8 bytes" + twins);
        return m.channel;
    }

    const CompareOptions& o_;
    const std::string& file_;
    const SplFile& spl_;
    const TextDecoder& text_;
    Texts& texts_;
    ModelResults results_;
    std::unique_ptr<pelk::RunRecord> run_;
    std::optional<SetMinutes> minutes_;
    std::string run_name_;
    std::string_view run_id_, unit_, delta_;
    std::map<int, std::string_view> sources_;
    std::map<const SplBlock*, std::string_view> species_;
    // What is worked out once: the points of each results column and each channel, and of
    // each line the points it stands for; the data series of each block and side; the first
    // model series of each source in a block; the figures of each pair of series. A plot file
    // may name one column or channel on every one of its lines.
    std::map<std::pair<const ModelTable*, std::size_t>, std::optional<Series>> columns_;
    std::map<int16_t, std::optional<Series>> channels_;
    std::map<const SplSeries*, std::pair<const Series*, std::string_view>> models_;
    std::map<const SplSeries*, const Series*> measured_;
    std::map<std::pair<const SplBlock*, int>, const SplSeries*> sides_;
    std::map<const SplBlock*, std::map<int, const SplSeries*>> first_models_;
    std::map<std::pair<const Series*, const Series*>, Row> figures_;
    std::string_view model_reason_;
};

// ---- output -----------------------------------------------------------------------------

// The shortest text that reads back as the same double; empty for none.
std::string number(double v) {
    if (!std::isfinite(v)) return "";
    char buf[32];
    return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
}

struct Field {
    const char* csv;   // the CSV and JSON name
    const char* head;  // the text table's heading
    bool unit;         // the heading carries the unit
};
constexpr Field FIELDS[] = {
    {"run", "run", false},
    {"species", "species", false},
    {"side", "side", false},
    {"source", "model", false},
    {"name", "results", false},
    {"unit", "unit", false},
    {"n", "n", false},
    {"mean_measured", "measured", true},
    {"mean_model", "model", true},
    {"mb", "MB", true},
    {"nmb_percent", "NMB %", false},
    {"nme_percent", "NME %", false},
    {"rmse", "RMSE", true},
    {"r", "r", false},
    {"last_minutes", "last t", false},
    {"last_measured", "last measured", true},
    {"last_model", "last model", true},
    {"last_difference", "last model-measured", true},
    {"reason", "note", false},
};
constexpr std::size_t NUMBERS_FROM = 6;  // n and the figures
constexpr std::size_t REASON = std::size(FIELDS) - 1;

// The fields of a row as texts, in the order of FIELDS.
std::vector<std::string> cells(const Row& r) {
    const Figures& f = r.f;
    return {std::string(r.run),
            std::string(r.species),
            r.side == 0 ? "" : std::to_string(r.side),
            std::string(r.source),
            std::string(r.name),
            std::string(r.unit),
            std::to_string(f.n),
            number(f.mean_measured),
            number(f.mean_model),
            number(f.mb),
            number(f.nmb),
            number(f.nme),
            number(f.rmse),
            number(f.r),
            number(f.last_t),
            number(f.last_measured),
            number(f.last_model),
            number(f.last_difference),
            std::string(r.reason)};
}

// Characters, not bytes, of a UTF-8 text.
std::size_t width(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The widest a column of the text table is padded to.
constexpr std::size_t MAX_PAD = 80;

// Columns of two blanks apart, numbers to the right; the run column only for more than one
// run, the unit in the headings when every row has the same.
void text_table(const std::vector<Row>& rows, bool many_runs, OutputBuffer& out) {
    bool one_unit = true;
    for (const Row& r : rows) one_unit &= r.unit == rows.front().unit;
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < std::size(FIELDS); ++i) {
        if (i == 0 && !many_runs) continue;
        if (std::strcmp(FIELDS[i].csv, "unit") == 0 && one_unit) continue;
        shown.push_back(i);
    }
    std::vector<std::string> head;
    for (std::size_t i : shown) {
        std::string h = FIELDS[i].head;
        if (FIELDS[i].unit && one_unit && !rows.empty() && !rows.front().unit.empty())
            h += " (" + std::string(rows.front().unit) + ")";
        head.push_back(h);
    }
    auto line_of = [&](const Row& r) {
        const std::vector<std::string> c = cells(r);
        std::vector<std::string> line;
        line.reserve(shown.size());
        for (std::size_t i : shown) line.push_back(c[i]);
        return line;
    };
    // A column is as wide as its widest cell, up to MAX_PAD: a longer cell (a long unit in a
    // heading, a long name) pushes on the rest of its own line only, and no row is padded to
    // its width.
    std::vector<std::size_t> w(shown.size(), 0);
    auto widen = [&](const std::vector<std::string>& line) {
        for (std::size_t k = 0; k < line.size(); ++k)
            w[k] = std::max(w[k], std::min(width(line[k]), MAX_PAD));
    };
    widen(head);
    for (const Row& r : rows) widen(line_of(r));
    auto put = [&](const std::vector<std::string>& line) {
        std::string l;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const std::size_t pad = w[k] - std::min(w[k], width(line[k]));
            const bool right = shown[k] >= NUMBERS_FROM && shown[k] != REASON;
            if (k > 0) l += "  ";
            if (right) l.append(pad, ' ');
            l += line[k];
            if (!right && k + 1 < line.size()) l.append(pad, ' ');
        }
        out += recio::strip_trailing(l);
        out += '\n';
    };
    put(head);
    for (const Row& r : rows) put(line_of(r));
}

void csv_table(const std::vector<Row>& rows, OutputBuffer& out) {
    for (std::size_t i = 0; i < std::size(FIELDS); ++i) {
        if (i > 0) out += ',';
        out += FIELDS[i].csv;
    }
    csv_end(out);
    for (const Row& r : rows) {
        const std::vector<std::string> c = cells(r);
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (i > 0) out += ',';
            csv_text(out, c[i]);
        }
        csv_end(out);
    }
}

// The JSON object of a row.
Json row_object(const Row& r) {
    const std::vector<std::string> c = cells(r);
    Json o = Json::object();
    for (std::size_t i = 0; i < c.size(); ++i) {
        const std::string_view key = FIELDS[i].csv;
        if (key == "side")
            o.add(FIELDS[i].csv, r.side == 0 ? Json() : Json::number(c[i]));
        else if (i >= NUMBERS_FROM && i != REASON)
            o.add(FIELDS[i].csv, c[i].empty() ? Json() : Json::number(c[i]));
        else
            o.add(FIELDS[i].csv, key == "reason" && c[i].empty() ? Json() : Json::string(c[i]));
    }
    return o;
}

// {"rows": [...]} as write_json lays it out, written a row at a time: a table of many rows
// is never held as JSON values.
void json_document(const std::vector<Row>& rows, OutputBuffer& out) {
    if (rows.empty()) {
        Json doc = Json::object();
        doc.add("rows", Json::array());
        out += write_json(doc);
        return;
    }
    out += "{\n  \"rows\": [\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::string o = write_json(row_object(rows[k]));  // at indent 0, ends in LF
        for (std::size_t i = 0; i < o.size();) {
            const std::size_t end = o.find('\n', i);
            out += "    ";
            out += std::string_view(o).substr(i, end - i);
            i = end + 1;
            if (i < o.size()) out += '\n';
        }
        out += k + 1 < rows.size() ? ",\n" : "\n";
    }
    out += "  ]\n}\n";
}

// Fills o from the arguments; false with the status to end with (help, usage error).
bool parse_compare_options(const Args& args, CompareOptions& o, int& status) {
    Parsed parsed;
    if (const auto st = parse_arguments("compare", args, parsed)) {
        status = *st;
        return false;
    }
    auto usage = [&](const std::string& text) {
        status = usage_error("compare", text);
        return false;
    };
    bool csv = false, json = false;
    for (const auto& [name, v] : parsed.options) {
        if (name == "output") {
            o.out = v;
        } else if (name == "run") {
            o.run = v;
        } else if (name == "calc-dir") {
            o.calc_dir = v;
        } else if (name == "species") {
            o.species.push_back(v);
        } else if (name == "ozone") {
            o.ozone = v;
        } else if (name == "no") {
            o.no = v;
        } else if (name == "flags") {
            if (v != "omit" && v != "keep") return usage("--flags is omit or keep");
            o.keep_flags = v == "keep";
        } else if (name == "encoding") {
            const std::optional<CodePage> cp = code_page_named(v);
            if (!cp) return usage(std::string("--encoding takes ") + CODE_PAGE_NAMES);
            o.encoding = *cp;
        } else if (name == "csv") {
            csv = true;
        } else if (name == "json") {
            json = true;
        } else if (name == "calc") {
            std::string error;
            if (!add_calc(v, o.calc, error)) return usage(error);
        }
    }
    o.files = std::move(parsed.operands);
    if (csv && json) return usage("--csv and --json exclude each other");
    o.form = csv    ? CompareOptions::Form::Csv
             : json ? CompareOptions::Form::Json
                    : CompareOptions::Form::Text;
    if (o.files.empty()) return usage("no plot file given");
    if (!o.run.empty() && o.files.size() > 1) return usage("--run needs one plot file");
    return true;
}

// The rows of one plot file; false when an input is bad (the messages are out).
bool compare_file(const CompareOptions& o, const TextDecoder& text, const std::string& file,
                  Texts& texts, std::vector<Row>& rows, std::vector<bool>& species_found) {
    std::string bytes, err;
    if (!read_whole(file, bytes, err)) {
        message(file, err);
        return false;
    }
    std::vector<SplWarning> warnings;
    const SplFile spl = read_spl(bytes, warnings);
    if (!spl.over.empty()) {
        message(file, spl.over + ": more than compare reads");
        return false;
    }
    if (spl.understood == 0) {
        message(file, "not a plot file: no line is a directive, source, block or series");
        return false;
    }
    for (const SplWarning& w : warnings) warn(file, w.line, text.utf8(w.text));
    for (std::size_t i = 0; i < o.species.size(); ++i) {
        bool found = false;
        for (const SplBlock& b : spl.blocks) found |= same_name(text, b.name, o.species[i]);
        if (found)
            species_found[i] = true;
        else
            message(file, "no species block '" + o.species[i] + "'");
    }
    FileComparison c(o, file, spl, text, texts);
    if (!c.prepare()) return false;
    c.rows(rows);
    return true;
}

int run_compare(const CompareOptions& o) {
    std::vector<bool> species_found(o.species.size(), false);
    const TextDecoder text(o.encoding);
    bool ok = true;
    Texts texts;  // before the rows, which view its texts
    std::vector<Row> rows;
    for (const std::string& file : o.files)
        ok &= compare_file(o, text, file, texts, rows, species_found);
    for (std::size_t i = 0; i < o.species.size() && ok; ++i)
        if (!species_found[i]) {
            message(o.files.front(),
                    "--species " + o.species[i] + " names no block: nothing to compare");
            ok = false;
        }
    if (!ok) return EXIT_INPUT;
    std::string err;
    Output file;
    if (!file.open(o.out, err)) {
        message(o.out, err);
        return EXIT_INPUT;
    }
    OutputBuffer out(file);
    switch (o.form) {
        case CompareOptions::Form::Text:
            text_table(rows, o.files.size() > 1, out);
            break;
        case CompareOptions::Form::Csv:
            csv_table(rows, out);
            break;
        case CompareOptions::Form::Json:
            json_document(rows, out);
            break;
    }
    if (!out.commit(err)) {
        message(o.out, err);
        return EXIT_INPUT;
    }
    // A table without a single pair is no result, though its notes say why.
    if (std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.f.n > 0; })) {
        message(
            o.files.size() == 1 ? o.files.front() : std::to_string(o.files.size()) + " plot files",
            rows.empty() ? "nothing compared: no model series"
                         : "nothing compared: no row has a pair of measured and model "
                           "values (the note of each row says why)");
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace

int cmd_compare(const Args& args) {
    CompareOptions o;
    int status = EXIT_OK;
    if (!parse_compare_options(args, o, status)) return status;
    return run_compare(o);
}

}  // namespace pkdtool
