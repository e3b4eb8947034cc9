/*
 * Turns what a plot file says about units, runs and channels into values the plotting and
 * comparing code can use. A panel's unit is worked out first by panel_unit, and scaled_unit then
 * picks a smaller unit and its factor from the largest value. open_site_run fills a run record,
 * against which line_channel looks up the data lines. line_name only makes a line's name fit for a
 * message.
 */
#include "tools/pkdtool/plotfile/PlotRun.h"

#include <optional>
#include <vector>

#include "recio/Program.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/io/InProcessRun.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/run/ChannelNames.h"
#include "tools/pkdtool/run/Notes.h"

namespace pkdtool {

std::string PanelUnit::label(std::string_view shown) const {
    if (before.empty()) return std::string(shown);
    return before + " (" + std::string(shown) + ")";
}

PanelUnit panel_unit(const SiteFile& site, std::string_view species, std::string_view ylabel) {
    PanelUnit u;
    // An entry of the site file wins over the plot file's label, and the species' own name stands
    // in for a label left empty.
    if (const SiteUnit* s = site.unit_of(species)) {
        u.unit = s->unit;
        u.before = s->label.empty() ? std::string(species) : s->label;
        u.concentration = false;
        for (const char* ratio : {"ppm", "ppb", "ppt", "ppmv", "ppbv", "pptv"})
            u.concentration |= recio::same_ignoring_case(u.unit, ratio);
        return u;
    }
    const std::size_t close = ylabel.rfind(')');
    // The last ')' and the last '(' before it: in "Concentration (ppm)" they are at 18 and 14, so
    // the unit is the 3 characters from 15. Text after the ')' is dropped.
    const std::size_t open = close == std::string_view::npos ? close : ylabel.rfind('(', close);
    if (open == std::string_view::npos) {
        u.unit = ylabel;
        return u;
    }
    u.unit = ylabel.substr(open + 1, close - open - 1);
    u.before = recio::strip_trailing(ylabel.substr(0, open));
    return u;
}

Scaled scaled_unit(const PanelUnit& u, double largest) {
    Scaled s{u.unit, 1};
    const std::string_view unit = u.unit;
    // Written as !(largest > 0) so that a NaN keeps the unit too.
    if (!u.concentration || unit.size() < 3 ||
        !recio::same_ignoring_case(unit.substr(0, 3), "ppm") || !(largest > 0) || largest >= 1e-3)
        return s;
    // A largest value of 5e-4 ppm gives ppb and 1e3, so 0.5 is drawn; 2e-7 gives ppt and 1e6, so
    // 0.2. What follows the first three letters stays: ppmv becomes ppbv.
    const bool ppt = largest < 1e-6;
    s.factor = ppt ? 1e6 : 1e3;
    s.unit = std::string("pp") + (ppt ? "t" : "b") + std::string(unit.substr(3));
    return s;
}

bool open_site_run(const std::string& runid, pelk::RunRecord& run, std::string& name,
                   const TextDecoder& text) {
    spl::CommandLine cmd;
    spl::Settings set;
    bool ok = false;
    const std::vector<std::string> lines =
        captured([&] {
            recio::Routine here("PKDTOOL");
            spl::default_settings(set);
            // A missing configuration leaves the defaults; vaduvav would create it empty.
            if (recio::open(spl::LIST_UNIT, {.file = "MODELING.PRM", .status = "OLD"}) == 0) {
                // The open only tests that the file is there; the unit is freed again before
                // site_configuration is called.
                recio::check(recio::close(spl::LIST_UNIT));
                spl::site_configuration(cmd, set);
            }
            cmd.RUNID = runid;
            cmd.LRUNID = cmd.LRUN = static_cast<int16_t>(cmd.RUNID.trimmed_length());
            spl::open_run(cmd, set, run, {.file = "NUL"});
            // Reached only when open_run has returned; otherwise ok stays false.
            ok = true;
            recio::close_all();
        }).lines();
    name = std::string(cmd.LINE.trim());
    if (name.empty()) name = runid;
    for (const std::string& l : lines)
        if (const std::string shown = reader_note(l, run); !shown.empty())
            message(name, text.utf8(shown));
    return ok;
}

spl::SeriesMatch line_channel(const pelk::RunRecord& run, const SplSeries& s) {
    if (s.name_bytes.size() != recio::Text<8>::size()) return {};
    // An overflowed identifier is stored as 0, so it is passed as no value rather than as
    // instrument 0.
    const std::optional<int> id =
        s.instrument_overflow ? std::nullopt : std::optional<int>(s.instrument);
    return spl::match_series(run, recio::Text<8>(s.name_bytes), id, s.side);
}

std::string line_name(const SplSeries& s, const TextDecoder& text) {
    std::string shown = text.utf8(s.name);
    // next_code_point moves i on, so the loop has no step of its own.
    for (std::size_t i = 0; i < shown.size();) {
        const char32_t c = next_code_point(shown, i);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD) return shown_name(s.name_bytes);
    }
    return shown;
}

}  // namespace pkdtool
