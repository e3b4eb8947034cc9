// export: the measured series of a run as CSV, read by the program's reader. Long form:
// one row per measured point, channel by channel in file order. Wide form: per time set
// one row per time and one column per channel of that time set.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Common.h"
#include "tools/pkdtool/Csv.h"
#include "tools/pkdtool/RunSeries.h"

namespace pkdtool {
namespace {

// A value as it reads back into the same 4-byte real; the missing-value marker is empty.
void value_cell(OutText& out, float v) {
    // For a missing value nothing is appended, so the caller must write the separators itself to
    // keep the columns aligned.
    if (!is_missing(v)) csv_real(out, v);
}

// The fields "point,clock,minutes," of every point of the time sets, made once per set.
class PointFields {
public:
    explicit PointFields(const pelk::RunRecord& run) : run_(run) {}

    // The first call for a set formats all its points into the shared buffer, and later calls cut
    // point p out of it. p is not checked: it must lie between 1 and the set's clamped time count.
    // The view points into a buffer that a later call may extend, so copy it before calling again.
    std::string_view of(int16_t k, int p) {
        std::vector<std::size_t>& at = starts_[static_cast<std::size_t>(k)];
        if (at.empty()) {
            const int n = std::clamp<int>(run_.TSETTAB.TSNPT(k), 0, pelk::MAXN);
            // n points give n + 1 offsets, and point p runs from at[p - 1] to at[p]. If the buffer
            // is empty and point 1 becomes "1,600,0,", the offsets begin 0, 8. A set without times
            // still gets this one entry, which marks it as built.
            at.push_back(text_.size());
            for (int q = 1; q <= n; ++q) {
                const int32_t clock = run_.TSETTAB.TSTIME(q, k);
                csv_int(text_, q);
                text_ += ',';
                csv_int(text_, clock);
                text_ += ',';
                csv_int(text_, minutes_since_start(run_, clock));
                text_ += ',';
                at.push_back(text_.size());
            }
        }
        return text_.view().substr(
            at[static_cast<std::size_t>(p - 1)],
            at[static_cast<std::size_t>(p)] - at[static_cast<std::size_t>(p - 1)]);
    }

private:
    // Held by reference: the run must outlive this object, and its times must not change once a
    // set has been formatted.
    const pelk::RunRecord& run_;
    OutText text_;
    // The extra slot lets the 1-based time set number serve directly as the index.
    std::vector<std::vector<std::size_t>> starts_ =
        std::vector<std::vector<std::size_t>>(pelk::MAXT + 1);
};

OutText long_form(const pelk::RunRecord& run) {
    OutText o;
    const auto& ch = run.CHANTAB;
    // The header's count is capped so that a larger one cannot index past the channel tables; a
    // negative count gives no rows.
    const int16_t nchan = std::min(run.RUNHDR.NCHAN, pelk::MAXC);
    // This first pass over the channels serves just to size the buffer: 1000 rows reserve 128 +
    // 56000 bytes.
    std::size_t rows = 0;
    for (int16_t c = 1; c <= nchan; ++c) rows += static_cast<std::size_t>(measured_points(run, c));
    o.reserve(128 + rows * 56);
    o += "channel,name,side,instrument_id,priority,units,timeset,point,clock,minutes,value,flag";
    csv_end(o);
    PointFields points(run);
    for (int16_t c = 1; c <= nchan; ++c) {
        const int n = measured_points(run, c);
        // A channel without measured points leaves no trace here, whereas the wide form still
        // gives it a column.
        if (n == 0) continue;
        // The fields every row of the channel begins with.
        OutText lead;
        csv_int(lead, c);
        lead += ',';
        csv_text(lead, trimmed(ch.CHNAME(c).view()));
        lead += ',';
        csv_int(lead, ch.CHSIDE(c));
        lead += ',';
        csv_int(lead, instrument_id(run, c));
        lead += ',';
        csv_int(lead, ch.CHPRI(c));
        lead += ',';
        csv_int(lead, ch.CHUNIT(c));
        lead += ',';
        csv_int(lead, ch.CHTSET(c));
        lead += ',';
        for (int p = 1; p <= n; ++p) {
            // Both the lead and the point fields end in a comma, so the value can follow directly.
            // This relies on n not exceeding the time count of the channel's set.
            o += lead.view();
            o += points.of(ch.CHTSET(c), p);
            value_cell(o, run.CHVAL(p, c));
            o += ',';
            csv_text(o, trimmed(run.CHFLAG(p, c).view()));
            csv_end(o);
        }
    }
    return o;
}

// The rows of time set k: its points, one column per channel of the set.
OutText wide_block(const pelk::RunRecord& run, int16_t k) {
    OutText o;
    const int points = std::clamp<int>(run.TSETTAB.TSNPT(k), 0, pelk::MAXN);
    o.reserve(256 + static_cast<std::size_t>(points) * 64);
    std::vector<int16_t> chans;
    o += "timeset,point,clock,minutes";
    for (int16_t c = 1; c <= run.RUNHDR.NCHAN && c <= pelk::MAXC; ++c) {
        if (run.CHANTAB.CHTSET(c) != k) continue;
        chans.push_back(c);
        o += ',';
        // NAME_SIDE_CHANNEL; the name never holds a character that needs quoting here
        // unless the file put one there, so it goes through the quoting as a whole.
        std::string column(trimmed(run.CHANTAB.CHNAME(c).view()));
        // Name O3, side 1, channel 12 gives O3_1_12. The channel number keeps headings distinct
        // when name and side repeat.
        column += '_';
        column += std::to_string(run.CHANTAB.CHSIDE(c));
        column += '_';
        column += std::to_string(c);
        csv_text(o, column);
    }
    csv_end(o);
    std::vector<int> n;
    n.reserve(chans.size());
    // Kept in the same order as chans, so index i means the same channel in both.
    for (int16_t c : chans) n.push_back(measured_points(run, c));
    for (int p = 1; p <= points; ++p) {
        const int32_t clock = run.TSETTAB.TSTIME(p, k);
        csv_int(o, k);
        o += ',';
        csv_int(o, p);
        o += ',';
        csv_int(o, clock);
        o += ',';
        csv_int(o, minutes_since_start(run, clock));
        for (std::size_t i = 0; i < chans.size(); ++i) {
            o += ',';
            // A channel with 3 measured points in a set of 5 times gets empty cells in rows 4 and
            // 5. The comma is already written, so later columns stay in place.
            if (p <= n[i]) value_cell(o, run.CHVAL(p, chans[i]));
        }
        csv_end(o);
    }
    return o;
}

// A negative count becomes 0 and yields no blocks; one above MAXT is cut to the table size.
int16_t time_sets(const pelk::RunRecord& run) {
    return std::clamp<int16_t>(run.RUNHDR.NTSET, 0, pelk::MAXT);
}

bool put(const std::string& path, OutText text) {
    std::string err;
    if (write_whole(path, text.bytes(), err)) return true;
    message(path, err);
    return false;
}

const char* const kHelp =
    "Usage: pkdtool export FILE.PKD [-o OUT.csv] [--wide]\n"
    "Write the measured series of a run as CSV (standard output unless -o names a file).\n"
    "Long form: one row per measured point, channel by channel:\n"
    "  channel,name,side,instrument_id,priority,units,timeset,point,clock,minutes,value,flag\n"
    "With --wide: per time set a block with one row per time and one column per channel of\n"
    "the set (NAME_SIDE_CHANNEL), blocks separated by an empty line; with -o DIR/ one file\n"
    "DIR/RUN_tK.csv per time set K. A missing value is an empty cell.\n";

}  // namespace

int cmd_export(const Args& args) {
    if (wants_help(args, kHelp)) return EXIT_OK;
    bool wide = false;
    std::string file, out = "-";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--wide") {
            wide = true;
        } else if (a == "-o") {
            if (i + 1 == args.size()) return usage_error("export", "export: -o needs a file");
            // The next argument is taken as it stands, even if it begins with a dash; a repeated
            // -o replaces the earlier one.
            out = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("export", "export: unknown option " + a);
        } else if (!file.empty()) {
            return usage_error("export", "export: one file expected");
        } else {
            file = a;
        }
    }
    if (file.empty()) return usage_error("export", "export: no file given");
    // The trailing slash alone decides: "plots/" is a directory, "plots" a file. A lone "/" is not
    // treated as a directory.
    const bool to_dir = out.size() > 1 && out.back() == '/';
    if (to_dir && !wide)
        return usage_error("export", "export: -o DIR/ writes one file per time set: use --wide");

    auto run = std::make_unique<pelk::RunRecord>();
    pelk::reset(*run);
    LoadedRun l;
    if (!load_run(file, *run, l)) return EXIT_INPUT;
    if (!wide) return put(out, long_form(*run)) ? EXIT_OK : EXIT_INPUT;
    if (!to_dir) {
        OutText all;
        for (int16_t k = 1; k <= time_sets(*run); ++k) {
            // Ending a row with nothing in it makes the empty line between blocks, so three sets
            // give two such lines.
            if (k > 1) csv_end(all);
            all += wide_block(*run, k).view();
        }
        return put(out, std::move(all)) ? EXIT_OK : EXIT_INPUT;
    }
    std::error_code ec;
    // With the error_code overload a failure becomes a message and an exit status instead of an
    // exception; a directory that already exists is no error.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        message(out, "cannot make the directory: " + ec.message());
        return EXIT_INPUT;
    }
    std::string stem = std::filesystem::path(file).stem().string();
    // The first failed write ends the export, and files written for earlier sets stay in place.
    for (int16_t k = 1; k <= time_sets(*run); ++k)
        if (!put(out + stem + "_t" + std::to_string(k) + ".csv", wide_block(*run, k)))
            return EXIT_INPUT;
    return EXIT_OK;
}

}  // namespace pkdtool
