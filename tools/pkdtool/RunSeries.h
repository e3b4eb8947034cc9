// The measured series of a run as plot and export use them: the points 1 to the smaller of
// TSNPT and CHNPT of a channel's time set, each with its clock value, its minutes since the
// run start, its value and its flag.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "PELKSUBS/RunRecord.h"

namespace pkdtool {

using pelk::is_missing;
using pelk::MISSING;

// The number of measured points of channel c: 0 when its time set number lies outside
// 1 to NTSET.
int measured_points(const pelk::RunRecord& run, int16_t c);

// Minutes of the clock value since the run start CLKA, both taken as minute counts by the
// program's clock conversion and subtracted in 16-bit arithmetic, as the x-axis maximum of
// the plot file is.
int16_t minutes_since_start(const pelk::RunRecord& run, int32_t clock);

// The identifier of the channel's instrument as the plot file shows it: 0 for an index
// outside the instrument table.
int16_t instrument_id(const pelk::RunRecord& run, int16_t c);

// Text fields without their trailing blanks (and the zero bytes of a field never read).
std::string_view trimmed(std::string_view field);

struct MeasuredPoint {
    int16_t point;
    int32_t clock;
    int16_t minutes;
    float value;
    std::string_view flag;  // empty for a blank flag
};

// Point p (1 to measured_points) of channel c.
MeasuredPoint measured_point(const pelk::RunRecord& run, int16_t c, int p);

}  // namespace pkdtool
