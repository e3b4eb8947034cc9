// The channel that a data series line of the plot file names, by the rule the selection chose
// it by, so that whoever reads the plot file back (plot, explain, compare) finds the channel
// vaduvav chose for the line.
//
// The line shows the species name in 8 columns, the channel's instrument identifier in 5
// (asterisks when it is below -9999) and, on a two-sided run, its side in 2. A channel c is
// named by the line when
//   - CHNAME(c) equals the name in all 8 bytes, blanks, zero bytes and letter case as they
//     stand (the selection's comparison);
//   - its identifier, INSTID(CHINST(c)) with 0 for an index outside the instrument table
//     (pelk::instrument_id), fits the 5 columns and equals the line's;
//   - on a two-sided run, when the line has a side, CHSIDE(c) equals it (on a run with at
//     most one side the sides are not looked at);
// and of several, the one with the lowest priority number wins, then the first. The selection
// chose the lowest priority, then the first, among the channels of the name and side, and the
// line carries that channel's identifier, so the rule gives back the channel chosen. An
// identifier of asterisks did not fit its field: such a line names no channel.
//
// A twin of the line's name is a channel of the line's side (any side when the line has none
// or the run has at most one) whose name differs from it in its 8 bytes but is the same when
// trailing zero bytes and blanks are taken alike, or letter case is not regarded, or both. A
// reader that pads with blanks where C pads with zero bytes, or folds letter case, would take
// it for the line's channel; the rule never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "PELKSUBS/RunRecord.h"
#include "recio/Text.h"

namespace spl {

// The field of a data line between its quotes, as the plot file writes it (A8,I5 and, on a
// two-sided run, I2): the name's 8 bytes, the identifier and the side, in these widths.
constexpr std::size_t FIELD_NAME_WIDTH = recio::Text<8>::size();
constexpr std::size_t FIELD_ID_WIDTH = 5;
constexpr std::size_t FIELD_SIDE_WIDTH = 2;

// The smallest identifier the 5 columns of a data line hold (every larger 16-bit value
// fits); a smaller one is written as asterisks.
constexpr int WRITTEN_ID_MIN = -9999;

// The identifier the data line of channel c shows; none where it shows asterisks.
std::optional<int> written_identifier(const pelk::RunRecord& run, int16_t c);

// How a twin's name differs from the name it is twin to (one bit each).
enum TwinDifference : uint8_t {
    PADDING = 1,      // trailing zero bytes where the other has blanks, or the other way
    LETTER_CASE = 2,  // a letter a to z where the other has its capital
};

struct Twin {
    int16_t channel = 0;
    uint8_t differs = 0;  // TwinDifference bits
};

struct Twins {
    int16_t NTWIN = 0;  // in channel order
    Twin TWIN[pelk::MAXC] = {};
};

// The twins of a name on a side (0: every side).
Twins name_twins(const pelk::RunRecord& run, const recio::Text<8>& name, int side);

struct SeriesMatch {
    int16_t channel = 0;  // 0: the line names no channel
    Twins twins;          // of the line's name and side, whatever its identifier
};

// The channel of a data line: its name's 8 bytes as they stand, its identifier (none for a
// field of asterisks) and its side (0 when the line has no side field).
SeriesMatch match_series(const pelk::RunRecord& run, const recio::Text<8>& name,
                         std::optional<int> instrument, int side);

}  // namespace spl
