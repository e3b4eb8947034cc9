// The measured series of a run as plot and export use them: the points 1 to the smaller of
// TSNPT and CHNPT of a channel's time set, each with its clock value, its minutes since the
// run start, its value and its flag.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/RunRecord.h"
#include "recio/Text.h"

namespace pkdtool {

using pelk::is_missing;
using pelk::MISSING;

// The number of measured points of channel c (pelk::measured_count), 0 also when its time
// set number lies past NTSET: the series plot and export show are of the time sets the file
// holds.
int measured_points(const pelk::RunRecord& run, int16_t c);

// The minutes since the run start of the times of each time set: a time and the run start
// CLKA taken as minute counts by the program's clock conversion and subtracted in 16-bit
// arithmetic, as the x-axis maximum of the plot file is. Each set is converted once, however
// many channels share it.
class SetMinutes {
public:
    explicit SetMinutes(const pelk::RunRecord& run);
    // Times 1 to TSNPT of time set k (1 to NTSET) at index 0 to TSNPT - 1; none for a
    // number outside.
    std::span<const int16_t> of(int16_t k);

private:
    const pelk::RunRecord& run_;
    int16_t start_;                           // CLKA as minutes
    std::vector<std::vector<int16_t>> sets_;  // by time set number
};

// Text fields without their trailing blanks (and the zero bytes of a field never read).
inline std::string_view trimmed(std::string_view field) {
    return recio::strip_trailing(field, recio::BLANK_OR_ZERO);
}

// Clock value: "day 1 09:30".
std::string clock_text(int32_t v);

}  // namespace pkdtool
