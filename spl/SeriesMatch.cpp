/*
 * Scans the run's channel table twice for one data line: first for names that nearly match, then
 * for the channel the line names. Both scans use the same channel limit and side test, and the run
 * is only read.
 */
#include "spl/SeriesMatch.h"

#include <algorithm>
#include <string_view>

namespace spl {
namespace {

int channel_count(const pelk::RunRecord& run) {
    // Bounds the 1-based scans to the table, and so also the twins stored, at most one per
    // channel.
    return std::clamp<int>(run.RUNHDR.NCHAN, 0, pelk::MAXC);
}

// Whether channel c stands on the line's side.
bool on_side(const pelk::RunRecord& run, int16_t c, int side) {
    return run.RUNHDR.NSIDE <= 1 || side == 0 || run.CHANTAB.CHSIDE(c) == side;
}

// The TwinDifference bits of two names that are the same but for padding and letter case;
// 0 when they are equal in all 8 bytes or differ in more.
uint8_t twin_difference(std::string_view a, std::string_view b) {
    const std::string_view sa = recio::strip_trailing(a, recio::BLANK_OR_ZERO);
    const std::string_view sb = recio::strip_trailing(b, recio::BLANK_OR_ZERO);
    if (!recio::same_ignoring_case(sa, sb)) return 0;
    uint8_t d = 0;
    if (sa != sb) d |= LETTER_CASE;
    // The remainders hold only padding: "no" with six blanks against "NO" with six zero bytes sets
    // both bits, giving 3.
    if (a.substr(sa.size()) != b.substr(sb.size())) d |= PADDING;
    return d;
}

}  // namespace

std::optional<int> written_identifier(const pelk::RunRecord& run, int16_t c) {
    const int id = pelk::instrument_id(run, c);
    if (id < WRITTEN_ID_MIN) return std::nullopt;
    return id;
}

Twins name_twins(const pelk::RunRecord& run, const recio::Text<8>& name, int side) {
    Twins t;
    const int nchan = channel_count(run);
    for (int16_t c = 1; c <= nchan; ++c) {
        if (!on_side(run, c, side)) continue;
        if (const uint8_t d = twin_difference(run.CHANTAB.CHNAME(c).view(), name.view()); d != 0)
            t.TWIN[t.NTWIN++] = {c, d};
    }
    return t;
}

SeriesMatch match_series(const pelk::RunRecord& run, const recio::Text<8>& name,
                         std::optional<int> instrument, int side) {
    SeriesMatch m;
    m.twins = name_twins(run, name, side);
    if (!instrument) return m;
    const int nchan = channel_count(run);
    for (int16_t c = 1; c <= nchan; ++c) {
        if (!(run.CHANTAB.CHNAME(c) == name) || !on_side(run, c, side)) continue;
        // An empty identifier never equals the line's, so channels below -9999 drop out here.
        if (written_identifier(run, c) != instrument) continue;
        // Strictly lower, so priorities 3, 1, 1 on channels 2, 5, 7 give 5.
        if (m.channel == 0 || run.CHANTAB.CHPRI(c) < run.CHANTAB.CHPRI(m.channel)) m.channel = c;
    }
    return m;
}

}  // namespace spl
