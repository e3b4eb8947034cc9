// export: the measured series of a run as CSV, read by the program's reader. Long form:
// one row per measured point, channel by channel in file order, the run's identifier first
// (with a site file, two more columns: the species' unit from it and the flag's meaning). Wide
// form: per time set one row per time and two columns per channel of that time set, its value and
// its flag. Names and flags are written as UTF-8, their bytes read in the run's code page.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/run/Capacities.h"
#include "tools/pkdtool/run/LoadedRun.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/run/Notes.h"
#include "tools/pkdtool/site/SiteFile.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/ShortestFloat.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// A value as it reads back into the same 4-byte real; the missing-value marker is empty.
void value_cell(OutputBuffer& out, float v) {
    if (!is_missing(v)) csv_real(out, v);
}

// One row per measured point into o, each beginning with the run identifier runid, so that
// the exports of many runs can be joined into one table. The fields a channel's rows begin
// with are made once per channel; each row is then written into room made for the longest
// row there can be.
void long_form(const pelk::RunRecord& run, std::string_view runid, const TextDecoder& text,
               const SiteFile& site, OutputBuffer& o) {
    const auto& ch = run.CHANTAB;
    const int16_t nchan = std::min(run.RUNHDR.NCHAN, pelk::MAXC);
    const bool site_columns = !site.path.empty();
    o += "run,channel,name,side,instrument_id,priority,units,timeset,point,clock,minutes,value,"
         "flag";
    if (site_columns) o += ",unit,flag_meaning";
    csv_end(o);
    SetMinutes set_minutes(run);
    OutputBuffer lead;
    for (int16_t c = 1; c <= nchan; ++c) {
        const int n = measured_points(run, c);
        if (n == 0) continue;
        const int16_t k = ch.CHTSET(c);
        const std::span<const int16_t> minutes = set_minutes.of(k);
        lead.clear();
        csv_text(lead, runid);
        lead += ',';
        csv_int(lead, c);
        lead += ',';
        csv_text(lead, text.utf8(trimmed(ch.CHNAME(c).view())));
        lead += ',';
        csv_int(lead, ch.CHSIDE(c));
        lead += ',';
        csv_int(lead, pelk::instrument_id(run, c));
        lead += ',';
        csv_int(lead, ch.CHPRI(c));
        lead += ',';
        csv_int(lead, ch.CHUNIT(c));
        lead += ',';
        csv_int(lead, k);
        lead += ',';
        // The lead, three numbers of at most 11 characters and a value of at most 15, each
        // with its comma (the flag and the row end go on as text).
        const std::size_t longest = lead.size() + std::size_t{3} * 12 + 16;
        const SiteUnit* unit =
            site_columns ? site.unit_of(text.utf8(trimmed(ch.CHNAME(c).view()))) : nullptr;
        for (int p = 1; p <= n; ++p) {
            char* w = o.room(longest);
            std::memcpy(w, lead.view().data(), lead.size());
            w += lead.size();
            w = std::to_chars(w, w + 11, p).ptr;
            *w++ = ',';
            w = std::to_chars(w, w + 11, run.TSETTAB.TSTIME(p, k)).ptr;
            *w++ = ',';
            w = std::to_chars(w, w + 11, minutes[static_cast<std::size_t>(p - 1)]).ptr;
            *w++ = ',';
            if (const float v = run.CHVAL(p, c); !is_missing(v)) w = shortest_float(w, v);
            *w++ = ',';
            o.added(w);
            const std::string_view flag = trimmed(run.CHFLAG(p, c).view());
            if (!flag.empty()) csv_text(o, text.utf8(flag));
            if (site_columns) {
                o += ',';
                if (unit) csv_text(o, unit->unit);
                o += ',';
                if (const SiteFlag* f = flag.empty() ? nullptr : site.flag(text.utf8(flag)))
                    csv_text(o, f->meaning);
            }
            csv_end(o);
        }
    }
}

// The rows of time set k into o: its points, a value column and a flag column per channel
// of the set.
void wide_block(const pelk::RunRecord& run, int16_t k, SetMinutes& set_minutes,
                const TextDecoder& text, OutputBuffer& o) {
    const std::span<const int16_t> minutes = set_minutes.of(k);
    const int points = static_cast<int>(minutes.size());
    std::vector<int16_t> chans;
    o += "timeset,point,clock,minutes";
    for (int16_t c = 1; c <= run.RUNHDR.NCHAN && c <= pelk::MAXC; ++c) {
        if (run.CHANTAB.CHTSET(c) != k) continue;
        chans.push_back(c);
        o += ',';
        // NAME_SIDE_CHANNEL and NAME_SIDE_CHANNEL_flag; the name never holds a character
        // that needs quoting here unless the file put one there, so it goes through the
        // quoting as a whole.
        std::string column = text.utf8(trimmed(run.CHANTAB.CHNAME(c).view()));
        column += '_';
        column += std::to_string(run.CHANTAB.CHSIDE(c));
        column += '_';
        column += std::to_string(c);
        csv_text(o, column);
        o += ',';
        csv_text(o, column + "_flag");
    }
    csv_end(o);
    std::vector<int> n;
    n.reserve(chans.size());
    for (int16_t c : chans) n.push_back(measured_points(run, c));
    for (int p = 1; p <= points; ++p) {
        const int32_t clock = run.TSETTAB.TSTIME(p, k);
        csv_int(o, k);
        o += ',';
        csv_int(o, p);
        o += ',';
        csv_int(o, clock);
        o += ',';
        csv_int(o, minutes[static_cast<std::size_t>(p - 1)]);
        for (std::size_t i = 0; i < chans.size(); ++i) {
            o += ',';
            if (p <= n[i]) value_cell(o, run.CHVAL(p, chans[i]));
            o += ',';
            if (p > n[i]) continue;
            if (const std::string_view flag = trimmed(run.CHFLAG(p, chans[i]).view());
                !flag.empty())
                csv_text(o, text.utf8(flag));
        }
        csv_end(o);
    }
}

int16_t time_sets(const pelk::RunRecord& run) {
    return std::clamp<int16_t>(run.RUNHDR.NTSET, 0, pelk::MAXT);
}

// The text that fill makes, written to path a block at a time as it is made; the file is
// replaced whole or not at all.
template <class Fill>
bool put(const std::string& path, Fill fill) {
    std::string err;
    Output file;
    if (file.open(path, err)) {
        OutputBuffer text(file);
        fill(text);
        if (text.commit(err)) return true;
    }
    message(path, err);
    return false;
}

struct ExportOptions {
    std::string out = "-";
    bool wide = false, quiet = false;
    CodePage encoding = CodePage::Cp437;
    std::string site;  // the site file; empty: pkdtool.toml, when there is one
};

constexpr Option EXPORT_OPTIONS[] = {
    output_row<ExportOptions>("OUT.csv",
                              "the CSV file (default standard output; DIR/ with --wide)"),
    flag<&ExportOptions::wide>("wide", 0,
                               "one block per time set, a value and a flag column per channel"),
    site_row<&ExportOptions::site>(),
    encoding_row<ExportOptions>(),
    quiet_note_row<ExportOptions>(),
};

}  // namespace

const Declaration EXPORT{
    EXPORT_OPTIONS, "FILE.PKD", Operands::First, "the run's measured series as CSV",
    "Write the measured series of a run as CSV (standard output unless -o names a file).\n"
    "Long form: one row per measured point, channel by channel:\n"
    "  run,channel,name,side,instrument_id,priority,units,timeset,point,clock,minutes,value,flag\n"
    "(run: the file name without directory and extension, so that runs can be joined;\n"
    "with a site file, pkdtool.toml or --site FILE, two more: unit,flag_meaning).\n"
    "With --wide: per time set a block with one row per time and two columns per channel of\n"
    "the set (NAME_SIDE_CHANNEL and NAME_SIDE_CHANNEL_flag), blocks separated by an empty\n"
    "line; with -o DIR/ one file DIR/RUN_tK.csv per time set K. A missing value is an empty\n"
    "cell. Text is UTF-8; --encoding names the code page of the run's bytes above 127\n"
    "(default cp437). A file beyond what vaduvav reads is exported as far as the capacities\n"
    "reach, with a warning for each count beyond them. --quiet leaves out the old RunID\n"
    "note.\n"};

int cmd_export(const Args& args) {
    ExportOptions options;
    std::vector<std::string> files;
    if (const auto st = parse_options("export", args, options, files)) return *st;
    if (options.quiet) quiet_notes();
    if (files.empty()) return usage_error("export", "no file given");
    if (files.size() > 1) return usage_error("export", "one file expected");
    const std::string& file = files[0];
    const bool wide = options.wide;
    const std::string& out = options.out;
    const CodePage encoding = options.encoding;
    const bool to_dir = out.size() > 1 && out.back() == '/';
    if (to_dir && !wide)
        return usage_error("export", "-o DIR/ writes one file per time set: use --wide");
    SiteFile site;
    if (!load_site_file(options.site, site)) return EXIT_INPUT;

    auto run = std::make_unique<pelk::RunRecord>();
    pelk::reset(*run);
    LoadedRun l;
    l.text = TextDecoder(encoding);
    std::optional<Description> written;
    if (!load_run_within(file, *run, l, written)) return EXIT_INPUT;
    const TextDecoder text(encoding);
    // The run identifier is the file's name without its directory and extension, as vaduvav
    // names the run data file after it (standard input names none).
    const std::string runid = file == "-" ? "" : std::filesystem::path(file).stem().string();
    if (!wide)
        return put(out, [&](OutputBuffer& o) { long_form(*run, runid, text, site, o); })
                   ? EXIT_OK
                   : EXIT_INPUT;
    SetMinutes minutes(*run);
    if (!to_dir) {
        const bool ok = put(out, [&](OutputBuffer& o) {
            for (int16_t k = 1; k <= time_sets(*run); ++k) {
                if (k > 1) csv_end(o);
                wide_block(*run, k, minutes, text, o);
            }
        });
        return ok ? EXIT_OK : EXIT_INPUT;
    }
    if (const int e = make_directories(out)) {
        message(out, "cannot make the directory: " + std::string(std::strerror(e)));
        return EXIT_INPUT;
    }
    std::string stem = std::filesystem::path(file).stem().string();
    for (int16_t k = 1; k <= time_sets(*run); ++k)
        if (!put(out + stem + "_t" + std::to_string(k) + ".csv",
                 [&](OutputBuffer& o) { wide_block(*run, k, minutes, text, o); }))
            return EXIT_INPUT;
    return EXIT_OK;
}

}  // namespace pkdtool
