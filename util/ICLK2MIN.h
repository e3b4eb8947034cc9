// Clock values and minute counts. A clock value is day * 10000 + hour * 100 + minute
// (20930: day 2, 09:30); a minute count is minutes since day 0, 00:00. Neither routine
// checks that the hour is below 24 or the minute below 60.
#pragma once

#include <cstdint>

namespace util {

// The clock value as minutes; the parts are taken as they are (clock 175 gives 135, clock
// -130 gives -90), and a count beyond 16 bits keeps its low 16 bits.
int16_t MCLK(int32_t clock);
// The minute count as a clock value. MCLK(CLKM(n)) == n for every 16-bit n.
int32_t CLKM(int16_t minutes);

}  // namespace util
