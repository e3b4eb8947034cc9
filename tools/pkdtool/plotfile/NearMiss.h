// What explain adds to the selection's own facts on names, so that a run that plots less than
// its user expects says why: the channels a species name nearly names, a name that lost its
// second half to a tab, and the channels no species line names (the run's clock window is
// run/ClockWindow.h, the models' fates plotfile/ModelFates.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PELKSUBS/RunRecord.h"
#include "recio/Text.h"
#include "spl/Driver.h"

namespace pkdtool {

// A channel that a species name without a candidate nearly names.
struct NearMiss {
    int16_t channel = 0;
    std::string name;  // its 8 bytes
    int16_t side = 0;
    // loose: the same without regard to letter case, blanks, tabs and zero bytes;
    // before_tab: the part of the name before its tab is, in the same loose sense;
    // other_side: the same name, on the other side of a two-sided run.
    const char* how = "";
};
// The near misses of name on side (any side on a run of at most one side).
std::vector<NearMiss> near_misses(const pelk::RunRecord& run, const recio::Text<8>& name,
                                  int16_t side);
std::string near_miss_text(const NearMiss& m);

// True when a species list line lost its second name to a tab: the name read from columns 1
// to 8 holds a tab (tabs are not expanded, so the second name did not reach column 10).
bool lost_to_tab(const recio::Text<8>& name);

// The channels whose name no species line names, in channel order.
std::vector<int16_t> unnamed_channels(const pelk::RunRecord& run, const spl::Selection& sel);

}  // namespace pkdtool
