#include "tools/pkdtool/plotfile/NearMiss.h"

#include <algorithm>

#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/run/ChannelNames.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "util/PARSE0.h"

namespace pkdtool {
namespace {

// A name without blanks, tabs and zero bytes, in capitals.
std::string loose(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '\t' && c != '\0') out.push_back(recio::upper(c));
    return out;
}

std::string_view bytes_of(const recio::Text<8>& t) {
    return t.view();
}

}  // namespace

std::vector<NearMiss> near_misses(const pelk::RunRecord& run, const recio::Text<8>& name,
                                  int16_t side) {
    std::vector<NearMiss> out;
    const bool two = run.RUNHDR.NSIDE > 1;
    const std::string key = loose(bytes_of(name));
    const std::string_view n = bytes_of(name);
    const std::size_t tab = n.find('\t');
    const std::string before =
        tab == std::string_view::npos ? std::string() : loose(n.substr(0, tab));
    const int16_t nchan = std::min(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int16_t c = 1; c <= nchan; ++c) {
        const recio::Text<8>& cn = run.CHANTAB.CHNAME(c);
        const bool here = !two || run.CHANTAB.CHSIDE(c) == side;
        const char* how = nullptr;
        if (here && !key.empty() && loose(bytes_of(cn)) == key)
            how = "loose";
        else if (here && !before.empty() && loose(bytes_of(cn)) == before)
            how = "before_tab";
        else if (!here && cn == name)
            how = "other_side";
        if (how) out.push_back({c, std::string(bytes_of(cn)), run.CHANTAB.CHSIDE(c), how});
    }
    return out;
}

std::string near_miss_text(const NearMiss& m) {
    const std::string ch = "the run has " + shown_name(recio::strip_trailing(m.name)) +
                           " (channel " + std::to_string(m.channel) + ")";
    if (std::string_view(m.how) == "before_tab")
        return ch + ": the name before the tab, without regard to letter case and blanks";
    if (std::string_view(m.how) == "other_side")
        return ch + " on side " + std::to_string(m.side) + ": the same name on the other side";
    return ch + ": the same name without regard to letter case, blanks and tabs";
}

bool lost_to_tab(const recio::Text<8>& name) {
    return bytes_of(name).find('\t') != std::string_view::npos;
}

std::vector<int16_t> unnamed_channels(const pelk::RunRecord& run, const spl::Selection& sel) {
    std::vector<int16_t> out;
    const int16_t nchan = std::min(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int16_t c = 1; c <= nchan; ++c) {
        bool named = false;
        for (int k = 1; k <= sel.NNAMES && !named; ++k)
            named = sel.SPNAME(k) == run.CHANTAB.CHNAME(c);
        if (!named) out.push_back(c);
    }
    return out;
}

ClockWindow clock_window(const pelk::RunRecord& run, int16_t b, int usable) {
    ClockWindow w;
    const int16_t t = run.CHANTAB.CHTSET(b);
    if (t < 1 || t > pelk::MAXT) return w;
    const int n = pelk::measured_count(run, b);
    const int32_t clka = run.RUNHDR.CLKA, clkb = run.RUNHDR.CLKB;
    for (int p = 1; p <= n; ++p) {
        if (pelk::is_missing(run.CHVAL(p, b))) continue;
        const int32_t at = run.TSETTAB.TSTIME(p, t);
        ++w.measured;
        if (at <= clka) ++w.before_start;
        if (clkb != 0 && at > clkb) ++w.after_end;
    }
    w.not_counted = w.measured - usable;
    const int m = std::min<int>(run.TSETTAB.TSNPT(t), pelk::MAXN);
    for (int p = 2; p <= m && w.backwards_at == 0; ++p)
        if (run.TSETTAB.TSTIME(p, t) < run.TSETTAB.TSTIME(p - 1, t)) {
            w.backwards_at = p;
            w.backwards_from = run.TSETTAB.TSTIME(p - 1, t);
            w.backwards_to = run.TSETTAB.TSTIME(p, t);
        }
    return w;
}

std::vector<std::string> clock_window_notes(const ClockWindow& w, int32_t clka, int32_t clkb) {
    std::vector<std::string> notes;
    const auto pts = [](int n) { return std::to_string(n) + (n == 1 ? " point" : " points"); };
    if (w.not_counted > 0)
        notes.push_back(std::to_string(w.not_counted) + " of its " + pts(w.measured) +
                        " with a value " + (w.not_counted == 1 ? "is" : "are") +
                        " not counted as usable: " + std::to_string(w.before_start) +
                        " lie at or before the run start (" + clock_text(clka) +
                        "), and the count starts again at each of them");
    if (w.after_end > 0)
        notes.push_back(pts(w.after_end) + " with a value lie after the run end (" +
                        clock_text(clkb) +
                        "): they are counted all the same, past the plot's x axis");
    if (w.backwards_at > 0)
        notes.push_back("its time set's clock runs backwards at time " +
                        std::to_string(w.backwards_at) + " (" + clock_text(w.backwards_from) +
                        ", then " + clock_text(w.backwards_to) +
                        "): a clock that passes midnight must count on its day, or the times "
                        "after it lie before the start");
    return notes;
}

bool passes_midnight(int32_t clka, int32_t clkb) {
    return clkb != 0 && clkb / 10000 != clka / 10000;
}

std::vector<ModelFate> model_fates(const spl::CommandLine& cmd, int kept,
                                   const std::vector<std::string>& beyond_eight) {
    std::vector<ModelFate> out;
    const std::string run(cmd.RUNID.first(cmd.LRUNID));
    // With both sides the sources name the run with the side letter, side 1's letter being A
    // when the third character of the identifier is C, else R.
    const bool both = cmd.ISIDE == 0;
    const std::string side1 = run + (cmd.RUNID(3) == 'C' ? "A" : "R");
    for (int i = 1; i <= cmd.NMODEL; ++i) {
        ModelFate f;
        f.name = std::string(cmd.MODNAM(i).trim());
        if (i > kept) {
            f.dropped = "more_than_4_per_side";
        } else if (both) {
            f.sources.push_back({i, 1, side1 + ";" + f.name});
            f.sources.push_back({kept + i, 2, run + "B;" + f.name});
        } else {
            f.sources.push_back({i, 0, run + ";" + f.name});
        }
        out.push_back(std::move(f));
    }
    for (const std::string& extra : beyond_eight) out.push_back({extra, {}, "more_than_8"});
    return out;
}

std::vector<std::string> model_notes(const std::vector<ModelFate>& fates,
                                     const spl::CommandLine& cmd) {
    std::vector<std::string> notes;
    std::string calc;
    std::vector<std::string> files;
    for (const ModelFate& f : fates) {
        std::string l = "model " + f.name + ": ";
        if (f.dropped && std::string_view(f.dropped) == "more_than_8")
            l += "dropped: vaduvav reads at most 8 models";
        else if (f.dropped)
            l += "dropped: with both sides only the first " +
                 std::to_string(spl::MAXMOD_BOTH_SIDES) + " models reach the plot file";
        for (std::size_t i = 0; i < f.sources.size(); ++i) {
            const ModelSource& s = f.sources[i];
            l += (i == 0 ? "source " : ", source ") + std::to_string(s.number) + " " + s.source +
                 (s.side ? " (side " + std::to_string(s.side) + ")" : "");
            calc += (calc.empty() ? "--calc '" : " --calc '") + s.source + "=FILE.csv'";
            files.push_back(results_file("DIR", s.source));
        }
        notes.push_back(l);
    }
    if (cmd.ISIDE == 0 && !calc.empty()) {
        const std::string run(cmd.RUNID.first(cmd.LRUNID));
        notes.push_back(cmd.RUNID(3) == 'C'
                            ? "side 1's sources end in A: the third character of " + run +
                                  " is C (an identifier in the old form, without it, gets R)"
                            : "side 1's sources end in R: the third character of " + run +
                                  " is not C, the old form of run identifiers (the current "
                                  "form, with C, gets A)");
    }
    if (!calc.empty()) {
        // Each source its own --calc; or one directory holding a file per source.
        std::string dir = "--calc-dir DIR with ";
        for (std::size_t i = 0; i < files.size(); ++i) dir += (i == 0 ? "" : ", ") + files[i];
        notes.push_back("plot and compare take their results as " + calc + "; or as " + dir);
    }
    return notes;
}

std::vector<std::string> fields_beyond_nine(const spl::CommandLine& cmd) {
    std::vector<std::string> out;
    if (cmd.NMODEL < spl::MAXMOD) return out;
    // The same scan as the command line's, with room for more fields; the model list ends at
    // a field that is empty or begins with a blank, as the eight do.
    int16_t n = 80;
    util::PARSE0(n, cmd.LINE.view(), 26);
    for (int16_t k = 10; k <= 26; ++k) {
        recio::Text<8> name;
        int16_t len = 0;
        util::PARSE1(cmd.LINE.view(), len, name, k);
        if (name(1) == ' ') break;
        out.push_back(std::string(name.trim()));
    }
    return out;
}

}  // namespace pkdtool
