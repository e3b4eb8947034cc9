// What the run's clock window does to the points explain counts: a run that plots less than
// its user expects says which points its start and end keep from being counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PELKSUBS/RunRecord.h"

namespace pkdtool {

// What the run's start-to-end window does to the count of channel b's usable points: of its
// measured points (not missing, 1 to the smaller of CHNPT and TSNPT), those at or before the
// start (the count starts again at each, so the ones before the last of them are not
// counted), and those after the end (counted all the same).
struct ClockWindow {
    int measured = 0, before_start = 0, not_counted = 0, after_end = 0;
    // The first time of the channel's time set earlier than the one before it (0: none).
    int backwards_at = 0;
    int32_t backwards_from = 0, backwards_to = 0;
};
ClockWindow clock_window(const pelk::RunRecord& run, int16_t b, int usable);
std::vector<std::string> clock_window_notes(const ClockWindow& w, int32_t clka, int32_t clkb);

// A window whose end lies on a later day than its start.
bool passes_midnight(int32_t clka, int32_t clkb);

}  // namespace pkdtool
