// compare: model against measurement in numbers. Each model series of a plot file that has
// results is paired with the measured series of its side in its block (the channel its data
// line names, found as plot finds it), and the figures of the pairs (Comparison.h) make one
// row; with blocks for ozone and nitric oxide, Δ(O3 − NO) makes one more row per side and
// model. The rows of every plot file given go into one table: aligned text, CSV or JSON.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/commands/CommandOutput.h"
#include "tools/pkdtool/commands/CompareRows.h"
#include "tools/pkdtool/commands/PlotFileOptions.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/io/OutputBuffer.h"
#include "tools/pkdtool/io/ReplacedFile.h"
#include "tools/pkdtool/numbers/Comparison.h"
#include "tools/pkdtool/plotfile/LoadedPlot.h"
#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/plotfile/PlotRun.h"
#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/run/ChannelNames.h"
#include "tools/pkdtool/run/LoadedRun.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/Json.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

constexpr auto COMPARE_OPTIONS = join(
    std::array{
        output_row<CompareOptions>("OUT", "the table's file (default standard output)"),
        run_row<CompareOptions>(),
    },
    model_results_rows<CompareOptions>("the model results of a source (repeatable)",
                                       "compare only this block (repeatable)"),
    delta_rows("the ozone block of the delta row (default O3)",
               "the nitric oxide block of the delta row (default NO)"),
    std::array{
        flag<&CompareOptions::csv>("csv", 0, "the rows as CSV"),
        flag<&CompareOptions::json>("json", 0,
                                    "the rows as one JSON document (its members: man pkdtool)")
            .shown_as(Shown::Or),
        site_row<&CompareOptions::site_file>(),
        flag<&CompareOptions::pool>("pool", 0,
                                    "one row per species and model over every run and side"),
        number<&CompareOptions::digits, 1, 17>(
            "digits", "N", "significant digits of the text table's numbers (default 4)"),
        flag<&CompareOptions::wide>("wide", 0, "every column of the text table, however wide"),
        encoding_row<CompareOptions>(),
    });

const Declaration COMPARE{
    COMPARE_OPTIONS, "FILE.SPL...", Operands::First, "model against measurement: bias, error, r",
    "Model against measurement in numbers: each model series of the plot file that has results\n"
    "paired with the measured series of its side (the run found as vaduvav finds it in the\n"
    "current directory, or given with --run), one row per block, side and model with n, the\n"
    "means, MB, NMB, NME, RMSE, Pearson r and the last pair; and Δ(O3 - NO) per side\n"
    "and model when the plot file has blocks for both (--ozone, --no name them). Model\n"
    "results are CSV files 'minutes,NAME1,...', given per source (--calc\n"
    "'ABC123A;MODA=moda.csv') or found in DIR as SOURCE.csv with ';' written as '_'. Flagged\n"
    "points are left out unless --flags keep. --encoding: the code page of the bytes above\n"
    "127 in the plot file (default cp437); text is written as UTF-8. An aligned table on\n"
    "standard output (4 significant digits, --digits N; as wide as COLUMNS, else 100, the\n"
    "long columns left to --wide), or CSV or JSON; -o writes a file. Each row names its\n"
    "unit: the site file's (pkdtool.toml, or --site FILE) for its species, else the plot\n"
    "file's #YLABEL. --pool puts the pairs of every run and side together: one row per\n"
    "species and model (the text after the source's ';') with the figures of all its pairs\n"
    "and the unpaired peak accuracy.\n"};

namespace {

// ---- rows -------------------------------------------------------------------------------

using Row = CompareRow;

const char* const NO_RESULTS = "no results given";
const char* const NO_MEASURED = "no usable measured points";
const char* const NO_OVERLAP = "no overlap in time";
const char* const BEYOND_DOUBLE =
    "a sum or difference of the values passes the largest double (about 1.8e308): the figures "
    "it takes are left empty";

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
    FileComparison(const CompareOptions& o, LoadedPlotFile& f, Texts& texts)
        : o_(o), f_(f), file_(f.file()), spl_(f.spl()), text_(f.text()), texts_(texts) {}

    // False when an input is bad; the messages are out.
    bool prepare() {
        if (!f_.load_results(o_.calc, o_.calc_dir, "compare", "not compared")) return false;
        const auto d1 = spl_.runs.find(1);
        // The run column: the run the plot file names, else the file given for it or the plot
        // file (names given on the command line are shown as they are).
        run_id_ = d1 != spl_.runs.end() && o_.run.empty()
                      ? texts_.hold(text_.utf8(d1->second.text))
                      : texts_.keep(o_.run.empty() ? file_ : o_.run);
        return !f_.wanted_data(o_.species) || f_.load_run(o_.run);
    }

    bool wanted(const SplBlock& b) const { return f_.wanted(b, o_.species); }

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
        r.unit = unit_of(b);
        return r;
    }

    std::string_view species_of(const SplBlock& b) {
        auto [at, fresh] = species_.try_emplace(&b);
        if (fresh) at->second = texts_.hold(text_.utf8(b.name));
        return at->second;
    }

    // The unit of a block's values (panel_unit), held once for its rows.
    std::string_view unit_of(const SplBlock& b) {
        auto [at, fresh] = units_.try_emplace(&b);
        if (fresh)
            at->second =
                texts_.hold(panel_unit(o_.site, text_.utf8(b.name), text_.utf8(spl_.ylabel)).unit);
        return at->second;
    }

    void figures_into(Row& r, std::vector<Pair> p) const {
        r.f = figures(p);
        r.sums = pair_sums(p);
        const Figures& f = r.f;
        if (p.empty())
            r.reason = NO_OVERLAP;
        else if (!std::isfinite(f.mean_measured) || !std::isfinite(f.mean_model) ||
                 !std::isfinite(f.mb) || !std::isfinite(f.rmse) ||
                 !std::isfinite(f.last_difference))
            r.reason = BEYOND_DOUBLE;
        if (r.delta) r.hours = whole_hours(p);
        if (o_.keep_pairs) r.pairs = std::move(p);
    }

    // The figures of a measured and a model series, worked out once for the rows that pair
    // the same two (model series of one results column, data lines of one channel).
    void figures_of(Row& r, const Series& measured, const Series& model) {
        const auto [at, fresh] = figures_.try_emplace({&measured, &model});
        if (fresh) figures_into(at->second, pairs(measured, model));
        r.f = at->second.f;
        r.reason = at->second.reason;
        r.sums = at->second.sums;
        r.pairs = at->second.pairs;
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
            r.delta = true;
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
            const ModelResults::Column col = f_.results().column(s.source, s.name, text_);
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
            const Series& points = f_.measured(c, o_.keep_flags);
            m = points.empty() ? nullptr : &points;
        }
        return m;
    }

    // Why measured_of has no points for the side in the block: several data series and none
    // of the side, or no usable points. Worked out once for each block and side (a block may
    // have a line for every row); the text of the first lives in texts_ with the rows.
    std::string_view no_measured_reason(const SplBlock& b, int side) {
        const auto [at, fresh] = reasons_.try_emplace({&b, side});
        if (!fresh) return at->second;
        std::size_t count = 0;
        for (const SplSeries& s : b.series) count += s.kind == SplSeries::Kind::Data ? 1 : 0;
        at->second = data_series_of(b, side) || count < 2
                         ? std::string_view(NO_MEASURED)
                         : texts_.hold(std::to_string(count) + " data series in the block and " +
                                       (side == 0 ? std::string("the model line names no side (N)")
                                                  : "none of side " + std::to_string(side)) +
                                       ": which to pair is not known");
        return at->second;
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
        const LineChannel& c = f_.channel(s);
        if (const std::string w = f_.channel_warning(c, s, "compared"); !w.empty())
            warn(file_, s.line, w);
        return c.channel;
    }

    const CompareOptions& o_;
    LoadedPlotFile& f_;
    const std::string& file_;
    const SplFile& spl_;
    const TextDecoder& text_;
    Texts& texts_;
    std::string_view run_id_, delta_;
    std::map<int, std::string_view> sources_;
    std::map<const SplBlock*, std::string_view> species_, units_;
    // What is worked out once (besides the points of each channel, which f_ holds): the
    // points of each results column, and of each line the points it stands for; the data
    // series of each block and side; the first model series of each source in a block; the
    // figures of each pair of series. A plot file may name one column or channel on every
    // one of its lines.
    std::map<std::pair<const ModelTable*, std::size_t>, std::optional<Series>> columns_;
    std::map<const SplSeries*, std::pair<const Series*, std::string_view>> models_;
    std::map<const SplSeries*, const Series*> measured_;
    std::map<std::pair<const SplBlock*, int>, const SplSeries*> sides_;
    std::map<std::pair<const SplBlock*, int>, std::string_view> reasons_;
    std::map<const SplBlock*, std::map<int, const SplSeries*>> first_models_;
    std::map<std::pair<const Series*, const Series*>, Row> figures_;
    std::string_view model_reason_;
};

// ---- output -----------------------------------------------------------------------------

using K = TableField::Kind;
constexpr TableField FIELDS[] = {
    {"run", "run", K::Text},
    {"species", "species", K::Text},
    {"side", "side", K::Label},
    {"source", "model", K::Text},
    {"name", "results", K::Text},
    {"unit", "unit", K::Text},
    {"n", "n", K::Number, true},
    {"mean_measured", "measured", K::Number, false, 2},
    {"mean_model", "model", K::Number, false, 2},
    {"mb", "MB", K::Number},
    {"nmb_percent", "NMB %", K::Number},
    {"nme_percent", "NME %", K::Number},
    {"rmse", "RMSE", K::Number},
    {"r", "r", K::Number},
    {"last_minutes", "last t", K::Number, false, 1},
    {"last_measured", "last measured", K::Number, false, 1},
    {"last_model", "last model", K::Number, false, 1},
    {"last_difference", "last model-measured", K::Number, false, 1},
    {"reason", "note", K::Note},
};

// The pooled table: compare's columns with the model's name in place of its sources, less
// those of one run and side (run, side, results name, the last pair), with the count of the
// runs that have pairs and the unpaired peaks.
constexpr TableField POOL_FIELDS[] = {
    {"species", "species", K::Text},
    {"model", "model", K::Text},
    {"unit", "unit", K::Text},
    {"runs", "runs", K::Number, true},
    {"n", "n", K::Number, true},
    {"mean_measured", "measured", K::Number, false, 2},
    {"mean_model", "model", K::Number, false, 2},
    {"mb", "MB", K::Number},
    {"nmb_percent", "NMB %", K::Number},
    {"nme_percent", "NME %", K::Number},
    {"rmse", "RMSE", K::Number},
    {"r", "r", K::Number},
    {"max_measured", "max measured", K::Number, false, 1},
    {"max_model", "max model", K::Number, false, 1},
    {"peak_percent", "peak %", K::Number},
    {"reason", "note", K::Note},
};

// Characters, not bytes, of a UTF-8 text.
std::size_t width(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The widest a column of the text table is padded to.
constexpr std::size_t MAX_PAD = 80;

// Columns of two blanks apart, numbers to the right, each row's unit in a column of its own
// (none when no row has one); the run column only for more than one run. A row without
// figures (only counts) has its note where they would be; the note column is there for a
// row with figures and a note. Unless shape.wide, the columns of the lowest narrow rank left
// are left out while the table is wider than shape.columns.
template <class R>
void text_table(std::span<const TableField> fields, std::span<const R> rows, bool many_runs,
                const TextShape& shape, OutputBuffer& out) {
    // The cells of a row as the table shows them, every field's.
    auto cells_of = [&](const R& r) { return cells(r, shape.digits); };
    auto figure = [&](std::size_t i) { return fields[i].kind == K::Number && !fields[i].count; };
    auto bare = [&](const std::vector<std::string>& c) {
        for (std::size_t i = 0; i < c.size(); ++i)
            if (figure(i) && !c[i].empty()) return false;
        return true;
    };
    // A column is as wide as its widest cell, up to MAX_PAD: a longer cell (a long name)
    // pushes on the rest of its own line only, and no row is padded to its width.
    std::vector<std::size_t> w(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i) w[i] = width(fields[i].head);
    bool any_unit = false, any_note = false;
    for (const R& r : rows) {
        const std::vector<std::string> c = cells_of(r);
        const bool b = bare(c);
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (fields[i].kind == K::Note && (b || c[i].empty())) continue;
            any_note |= fields[i].kind == K::Note;
            w[i] = std::max(w[i], std::min(width(c[i]), MAX_PAD));
        }
        any_unit |= !r.unit.empty();
    }
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (std::strcmp(fields[i].csv, "run") == 0 && !many_runs) continue;
        if (std::strcmp(fields[i].csv, "unit") == 0 && !any_unit) continue;
        if (fields[i].kind == K::Note && !any_note) continue;
        shown.push_back(i);
    }
    auto table_width = [&] {
        std::size_t sum = 0;
        for (std::size_t i : shown) sum += w[i];
        return sum + 2 * (shown.size() - 1);
    };
    while (!shape.wide && table_width() > shape.columns) {
        int lowest = 0;
        for (std::size_t i : shown)
            if (fields[i].narrow > 0 && (lowest == 0 || fields[i].narrow < lowest))
                lowest = fields[i].narrow;
        if (lowest == 0) break;
        std::erase_if(shown, [&](std::size_t i) { return fields[i].narrow == lowest; });
    }
    std::size_t note = 0;
    while (fields[note].kind != K::Note) ++note;
    auto put = [&](const std::vector<std::string>& c) {
        const bool b = !c[note].empty() && bare(c);
        std::string l;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::size_t i = shown[k];
            if (b && figure(i)) break;
            const std::size_t pad = w[i] - std::min(w[i], width(c[i]));
            const bool right = fields[i].kind == K::Number;
            if (k > 0) l += "  ";
            if (right) l.append(pad, ' ');
            l += c[i];
            if (!right) l.append(pad, ' ');
        }
        if (b) {
            l += "  ";
            l += c[note];
        }
        out += recio::strip_trailing(l);
        out += '\n';
    };
    std::vector<std::string> head;
    for (const TableField& f : fields) head.emplace_back(f.head);
    put(head);
    for (const R& r : rows) put(cells_of(r));
}

template <class R>
void csv_table(std::span<const TableField> fields, std::span<const R> rows, OutputBuffer& out) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += fields[i].csv;
    }
    csv_end(out);
    for (const R& r : rows) {
        const std::vector<std::string> c = cells(r);
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (i > 0) out += ',';
            csv_text(out, c[i]);
        }
        csv_end(out);
    }
}

// The JSON object of a row.
template <class R>
Json row_object(std::span<const TableField> fields, const R& r) {
    const std::vector<std::string> c = cells(r);
    Json o = Json::object();
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (fields[i].kind == K::Number || fields[i].kind == K::Label)
            o.add(fields[i].csv, c[i].empty() ? Json() : Json::number(c[i]));
        else
            o.add(fields[i].csv,
                  fields[i].kind == K::Note && c[i].empty() ? Json() : Json::string(c[i]));
    }
    return o;
}

// {"rows": [...]} as write_json lays it out, written a row at a time: a table of many rows
// is never held as JSON values.
template <class R>
void json_document(std::span<const TableField> fields, std::span<const R> rows, OutputBuffer& out) {
    if (rows.empty()) {
        Json doc = Json::object();
        doc.add("rows", Json::array());
        out += write_json(doc);
        return;
    }
    out += "{\n  \"rows\": [\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::string o = write_json(row_object(fields, rows[k]));  // at indent 0, ends in LF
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

template <class R>
void any_table(std::span<const TableField> fields, std::span<const R> rows,
               CompareOptions::Form form, bool many_runs, const TextShape& shape,
               OutputBuffer& out) {
    switch (form) {
        case CompareOptions::Form::Text:
            text_table(fields, rows, many_runs, shape, out);
            break;
        case CompareOptions::Form::Csv:
            csv_table(fields, rows, out);
            break;
        case CompareOptions::Form::Json:
            json_document(fields, rows, out);
            break;
    }
}

// Fills o from the arguments; false with the status to end with (help, usage error).
bool parse_compare_options(const Args& args, CompareOptions& o, int& status) {
    if (const auto st = parse_options("compare", args, o, o.files)) {
        status = *st;
        return false;
    }
    auto usage = [&](const std::string& text) {
        status = usage_error("compare", text);
        return false;
    };
    if (o.csv && o.json) return usage("--csv and --json exclude each other");
    if ((o.digits || o.wide) && (o.csv || o.json))
        return usage("--digits and --wide shape the text table: not with --csv or --json");
    o.form = o.csv    ? CompareOptions::Form::Csv
             : o.json ? CompareOptions::Form::Json
                      : CompareOptions::Form::Text;
    if (o.files.empty()) return usage("no plot file given");
    if (!o.run.empty() && o.files.size() > 1) return usage("--run needs one plot file");
    if (!load_site_file(o.site_file, o.site)) {
        status = EXIT_INPUT;
        return false;
    }
    return true;
}

// The width the text table fits: COLUMNS when it is a number, else that of the terminal the
// table goes to, else 100.
std::size_t table_columns(const std::string& out) {
    std::size_t n = 0;
    if (const char* c = std::getenv("COLUMNS")) {
        const std::string_view v(c);
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec == std::errc() && end == v.data() + v.size() && n > 0) return n;
    }
    winsize ws{};
    if (out == "-" && ::isatty(STDOUT_FILENO) == 1 &&
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 100;
}

int run_compare(const CompareOptions& o) {
    std::vector<bool> species_found(o.species.size(), false);
    const TextDecoder text(o.encoding);
    bool ok = true;
    Texts texts;  // before the rows, which view its texts
    std::vector<Row> rows;
    bool any_row = false, paired = false;  // (the rows are not kept for the pooled table)
    Pool pool;
    for (const std::string& file : o.files) {
        LoadedPlotFile f(file, text);
        const std::size_t from = rows.size();
        ok &= f.read("more than compare reads") && compare_plot(o, f, texts, rows, species_found);
        for (std::size_t i = from; i < rows.size(); ++i) paired |= rows[i].f.n > 0;
        any_row |= rows.size() > from;
        if (o.pool) {
            pool.add(std::span<const Row>(rows).subspan(from));
            rows.resize(from);
        }
    }
    for (std::size_t i = 0; i < o.species.size() && ok; ++i)
        if (!species_found[i]) {
            message(o.files.front(),
                    "--species " + o.species[i] + " names no block: nothing to compare");
            ok = false;
        }
    if (!ok) return EXIT_INPUT;
    Output file;
    if (!open_output(o.out, file)) return EXIT_INPUT;
    OutputBuffer out(file);
    const TextShape shape{o.digits.value_or(4), table_columns(o.out), o.wide};
    if (o.pool)
        write_table(std::span<const PoolRow>(pool.rows()), o.form, out, shape);
    else
        write_table(std::span<const Row>(rows), o.form, o.files.size() > 1, out, shape);
    if (!commit_output(o.out, out)) return EXIT_INPUT;
    // A table without a single pair is no result, though its notes say why.
    if (!paired) {
        message(
            o.files.size() == 1 ? o.files.front() : std::to_string(o.files.size()) + " plot files",
            !any_row ? "nothing compared: no model series"
                     : "nothing compared: no row has a pair of measured and model "
                       "values (the note of each row says why)");
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace

bool compare_plot(const CompareOptions& o, LoadedPlotFile& f, Texts& texts,
                  std::vector<CompareRow>& rows, std::vector<bool>& species_found) {
    const std::vector<bool> found = f.blocks_named(o.species);
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i]) species_found[i] = true;
    if (!o.site.path.empty()) {
        std::vector<std::string> names;
        for (const SplBlock& b : f.spl().blocks) names.push_back(f.text().utf8(b.name));
        warn_unused(o.site, names, nullptr);
    }
    FileComparison c(o, f, texts);
    if (!c.prepare()) return false;
    c.rows(rows);
    return true;
}

std::string_view Texts::hold(std::string s) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < MAX_CELL; ++n) next_code_point(s, i);
    if (i < s.size()) s.replace(i, std::string::npos, "…");
    return keep(std::move(s));
}

std::string model_of_source(std::string_view source) {
    const std::size_t semi = source.rfind(';');
    return std::string(
        recio::strip(semi == std::string_view::npos ? source : source.substr(semi + 1)));
}

void Pool::add(std::span<const CompareRow> rows) {
    std::set<std::size_t> with_pairs;  // the pooled rows this run gives pairs
    for (const CompareRow& r : rows) {
        std::string model = model_of_source(r.source);
        const auto [it, fresh] = at_.try_emplace({std::string(r.species), model}, rows_.size());
        if (fresh) {
            PoolRow p;
            p.species = r.species;
            p.model = std::move(model);
            p.unit = r.unit;
            rows_.push_back(std::move(p));
        }
        PoolRow& p = rows_[it->second];
        p.sums.add(r.sums);
        if (r.sums.n > 0 && with_pairs.insert(it->second).second) ++p.runs;
        if (p.unit != r.unit) p.unit.clear();  // units that differ are none
    }
}

std::vector<PoolRow> Pool::rows() const {
    std::vector<PoolRow> out = rows_;
    for (PoolRow& p : out) {
        p.f = pooled_figures(p.sums);
        if (p.sums.n == 0) p.reason = "no pairs in any run";
    }
    return out;
}

std::span<const TableField> compare_fields() {
    return FIELDS;
}
std::span<const TableField> pool_fields() {
    return POOL_FIELDS;
}

std::string number_text(double v) {
    if (!std::isfinite(v)) return "";
    char buf[32];
    return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
}

std::string rounded_text(double v, int digits) {
    if (!std::isfinite(v)) return "";
    if (v == 0) return "0";  // not -0
    char buf[48];
    return {buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr};
}

namespace {

// A figure's cell: its shortest text, or with digits its text to that many.
std::string figure_text(double v, int digits) {
    return digits == 0 ? number_text(v) : rounded_text(v, digits);
}

}  // namespace

std::vector<std::string> cells(const CompareRow& r, int digits) {
    const Figures& f = r.f;
    const auto figure = [digits](double v) { return figure_text(v, digits); };
    return {std::string(r.run),
            std::string(r.species),
            r.side == 0 ? "" : std::to_string(r.side),
            std::string(r.source),
            std::string(r.name),
            std::string(r.unit),
            std::to_string(f.n),
            figure(f.mean_measured),
            figure(f.mean_model),
            figure(f.mb),
            figure(f.nmb),
            figure(f.nme),
            figure(f.rmse),
            figure(f.r),
            figure(f.last_t),
            figure(f.last_measured),
            figure(f.last_model),
            figure(f.last_difference),
            std::string(r.reason)};
}

std::vector<std::string> cells(const PoolRow& r, int digits) {
    const PooledFigures& f = r.f;
    const auto figure = [digits](double v) { return figure_text(v, digits); };
    return {r.species,
            r.model,
            r.unit,
            std::to_string(r.runs),
            std::to_string(f.n),
            figure(f.mean_measured),
            figure(f.mean_model),
            figure(f.mb),
            figure(f.nmb),
            figure(f.nme),
            figure(f.rmse),
            figure(f.r),
            figure(f.max_measured),
            figure(f.max_model),
            figure(f.peak),
            r.reason};
}

void write_table(std::span<const CompareRow> rows, CompareOptions::Form form, bool many_runs,
                 OutputBuffer& out, const TextShape& shape) {
    any_table(compare_fields(), rows, form, many_runs, shape, out);
}

void write_table(std::span<const PoolRow> rows, CompareOptions::Form form, OutputBuffer& out,
                 const TextShape& shape) {
    any_table(pool_fields(), rows, form, true, shape, out);
}

int cmd_compare(const Args& args) {
    CompareOptions o;
    int status = EXIT_OK;
    if (!parse_compare_options(args, o, status)) return status;
    return run_compare(o);
}

}  // namespace pkdtool
