/*
 * Derives what a plotted or exported series needs from a run: how many points count, the minutes
 * since the start, and clock text.
 */
#include "tools/pkdtool/run/MeasuredSeries.h"

#include <algorithm>
#include <cstdio>

#include "util/ICLK2MIN.h"

namespace pkdtool {

int measured_points(const pelk::RunRecord& run, int16_t c) {
    if (run.CHANTAB.CHTSET(c) > run.RUNHDR.NTSET) return 0;
    return pelk::measured_count(run, c);
}

SetMinutes::SetMinutes(const pelk::RunRecord& run)
    : run_(run), start_(util::MCLK(run.RUNHDR.CLKA)), sets_(pelk::MAXT + 1) {}

std::span<const int16_t> SetMinutes::of(int16_t k) {
    if (k < 1 || k > run_.RUNHDR.NTSET || k > pelk::MAXT) return {};
    const auto i = static_cast<std::size_t>(k);
    std::vector<int16_t>& m = sets_[i];
    if (m.empty()) {  // (a set of no times is made again each time: nothing to do)
        // The clamp keeps p within 1 to MAXN whatever count was read; a negative TSNPT gives no
        // times.
        const int n = std::clamp<int>(run_.TSETTAB.TSNPT(k), 0, pelk::MAXN);
        m.reserve(static_cast<std::size_t>(n));
        // The cast wraps: a difference of 40000 minutes is stored as -25536.
        for (int p = 1; p <= n; ++p)
            m.push_back(static_cast<int16_t>(util::MCLK(run_.TSETTAB.TSTIME(p, k)) - start_));
    }
    return m;
}

std::string clock_text(int32_t v) {
    char buf[48];
    // 10930 gives day 1, hour 109 % 100 = 9 and minute 30; only the day can carry a minus sign.
    std::snprintf(buf, sizeof buf, "day %d %02d:%02d", v / 10000,
                  (v / 100) % 100 < 0 ? -((v / 100) % 100) : (v / 100) % 100,
                  v % 100 < 0 ? -(v % 100) : v % 100);
    return buf;
}

}  // namespace pkdtool
