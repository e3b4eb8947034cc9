// check --deep: the checks of meaning, record by record beside the framing checks. A file
// can be sound in its framing and counts and still hold what no run holds; each such finding
// is a warning:
//   - a clock value that is no time of day (minute 60 or more, hour 24 or more): CLKA, CLKB
//     (0 is no end time) and the times of the time sets;
//   - a time set whose clock runs backwards (a time earlier than the one before it);
//   - a channel whose CHSIDE lies beyond NSIDE (on a two-sided run also below 1), so that
//     the selection never finds it on the side it names;
//   - a channel whose time set number lies beyond NTSET (the framing checks report it too);
//   - a value that is no finite number (the missing-value marker is a number);
//   - a channel with more values than its time set has times: the values beyond have no time.
// The warnings of a channel record and its data name the channel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/pkdtool/run/RecordScanner.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

class DeepCheck {
public:
    using Warn = std::function<void(const Placed&, const std::string&)>;
    // text: the code page the channel names are read in.
    DeepCheck(Warn warn, TextDecoder text) : warn_(std::move(warn)), text_(text) {}

    // The record at p, after the framing checks of it.
    void record(const Placed& p);

private:
    void header(const Placed& p);
    void time_set(const Placed& p);
    void channel(const Placed& p);
    void data(const Placed& p);

    Warn warn_;
    TextDecoder text_;
    std::string channel_;  // "channel 'NAME': " of the channel record read last
    int16_t nside_ = 0, ntset_ = 0;
    std::vector<int> times_;  // M of each time set read so far
    int16_t chtset_ = 0;      // of the channel record read last
};

// The files check takes for a directory: every file whose name ends in .PKD (letter case
// ignored) in it, and with recursive in its subdirectories too, in name order.
std::vector<std::string> pkd_files_in(const std::string& dir, bool recursive);

}  // namespace pkdtool
