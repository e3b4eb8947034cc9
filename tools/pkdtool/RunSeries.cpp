/*
 * Finds a channel's points through its time set: measured_points checks the time set number and
 * limits the count, and measured_point indexes by both without checking again.
 */
#include "tools/pkdtool/RunSeries.h"

#include <algorithm>

#include "util/ICLK2MIN.h"

namespace pkdtool {

int measured_points(const pelk::RunRecord& run, int16_t c) {
    const int16_t t = run.CHANTAB.CHTSET(c);
    if (t < 1 || t > run.RUNHDR.NTSET || t > pelk::MAXT) return 0;
    // A negative count gives 0; counts of 12 and 10 give 10.
    return std::max(0, std::min<int>({run.TSETTAB.TSNPT(t), run.CHANTAB.CHNPT(c), pelk::MAXN}));
}

int16_t minutes_since_start(const pelk::RunRecord& run, int32_t clock) {
    // The cast wraps: a difference of 40000 minutes becomes -25536.
    return static_cast<int16_t>(util::MCLK(clock) - util::MCLK(run.RUNHDR.CLKA));
}

int16_t instrument_id(const pelk::RunRecord& run, int16_t c) {
    const int16_t i = run.CHANTAB.CHINST(c);
    if (i < 0 || i > pelk::MAXINST) return 0;
    return run.INSTTAB.INSTID(i);
}

std::string_view trimmed(std::string_view field) {
    // The length 2 keeps the zero byte in the set; a plain C string would end before it.
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}

MeasuredPoint measured_point(const pelk::RunRecord& run, int16_t c, int p) {
    const int16_t t = run.CHANTAB.CHTSET(c);
    const int32_t clock = run.TSETTAB.TSTIME(p, t);
    return {static_cast<int16_t>(p), clock, minutes_since_start(run, clock), run.CHVAL(p, c),
            trimmed(run.CHFLAG(p, c).view())};
}

}  // namespace pkdtool
