// A channel's name as plot and explain show it to people, and the twins of a data line's
// name described in the same words by both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/RunRecord.h"
#include "spl/SeriesMatch.h"

namespace pkdtool {

// The bytes of a name between single quotes, every byte visible: printable ASCII as it is
// (a backslash doubled), a zero byte as \0, any other byte as \xNN.
std::string shown_name(std::string_view bytes);

// A twin with what the tools say of it.
struct TwinFact {
    int16_t channel = 0;
    std::string name;  // its 8 bytes
    int16_t priority = 0;
    uint8_t differs = 0;  // spl::TwinDifference bits
};
std::vector<TwinFact> twin_facts(const pelk::RunRecord& run, const spl::Twins& twins);

// "channel 2 'ETHENE\0\0' (priority 0), the same name but for its padding".
std::string twin_text(const TwinFact& twin);

// How a twin differs: "padding", "letter_case" or "padding_and_letter_case".
const char* twin_difference_name(uint8_t differs);

}  // namespace pkdtool
