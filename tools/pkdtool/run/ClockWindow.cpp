/*
 * Counts how a channel's measured points lie against the run's start and end, finds the first
 * backward step of its time set's clock, and turns the results into sentences. The counts are
 * gathered first and worded separately, and a zero count yields no sentence.
 */
#include "tools/pkdtool/run/ClockWindow.h"

#include "tools/pkdtool/run/MeasuredSeries.h"

namespace pkdtool {

ClockWindow clock_window(const pelk::RunRecord& run, int16_t b, int usable) {
    ClockWindow w;
    const int16_t t = run.CHANTAB.CHTSET(b);
    // The time set number indexes the time table, so one out of range returns all zeros and hence
    // no notes.
    if (t < 1 || t > pelk::MAXT) return w;
    const int n = pelk::measured_count(run, b);
    const int32_t clka = run.RUNHDR.CLKA, clkb = run.RUNHDR.CLKB;
    for (int p = 1; p <= n; ++p) {
        if (pelk::is_missing(run.CHVAL(p, b))) continue;
        const int32_t at = run.TSETTAB.TSTIME(p, t);
        ++w.measured;
        // A point exactly at the start counts as before it, while one exactly at the end is not
        // after it. An end of 0 means no end.
        if (at <= clka) ++w.before_start;
        if (clkb != 0 && at > clkb) ++w.after_end;
    }
    // usable must be the caller's count for this same channel: 10 measured and 7 usable give 3 not
    // counted.
    w.not_counted = w.measured - usable;
    const int m = std::min<int>(run.TSETTAB.TSNPT(t), pelk::MAXN);
    // Looks at the whole time set, including times whose value is missing, and stops at the first
    // backward step.
    for (int p = 2; p <= m && w.backwards_at == 0; ++p)
        if (run.TSETTAB.TSTIME(p, t) < run.TSETTAB.TSTIME(p - 1, t)) {
            w.backwards_at = p;
            w.backwards_from = run.TSETTAB.TSTIME(p - 1, t);
            w.backwards_to = run.TSETTAB.TSTIME(p, t);
        }
    return w;
}

// clka and clkb serve only for the wording, so they must be the ones w was computed with.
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
    // Dividing DHHMM by 10000 leaves the day: 12330 to 20015 goes from day 1 to day 2, so it
    // passes midnight.
    return clkb != 0 && clkb / 10000 != clka / 10000;
}

}  // namespace pkdtool
