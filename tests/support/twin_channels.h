// Channels of one name but for their padding, letter case, priority or instrument: the
// cases in which a data line of the plot file names one channel of several, for the tests
// of what plot draws and what compare pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"

namespace testing_support {

// A channel named by 8 bytes as given; a shorter name is blank-padded.
pelk::Channel named(std::string name, int16_t side, int16_t pri, int16_t inst = 0);

struct TwinCase {
    const char* name;
    int16_t nside;
    std::vector<pelk::Channel> channels;
    std::string species;  // the species list
    // The channel vaduvav chose for the line of each side (1-based), 0: the line names none.
    std::vector<int> chosen;
};

const std::vector<TwinCase>& twin_cases();

// The run of a case: one time set after the run start; each channel's values are its own
// (channel c holds c + 2 points of c + p / 10), so the points drawn or paired tell which
// channel was taken. Instrument 1's identifier is too small for a data line's 5 columns.
pelk::RunDescription twins_run(const TwinCase& c);

}  // namespace testing_support
