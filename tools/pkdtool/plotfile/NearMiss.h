// What explain adds to the selection's own facts, so that a run that plots less than its
// user expects says why: the channels a species name nearly names, the channels no species
// line names, the run's clock window and the points it keeps from being counted, and which
// models reach the plot file under which source names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PELKSUBS/RunRecord.h"
#include "recio/Text.h"
#include "spl/Driver.h"

namespace pkdtool {

// ---- near misses -------------------------------------------------------------------------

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

// ---- the clock window --------------------------------------------------------------------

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

// ---- models ------------------------------------------------------------------------------

struct ModelSource {
    int number = 0;      // the model source line's number
    int side = 0;        // 0: one side
    std::string source;  // as written after CALC: "ABC123A;MODA"
};
struct ModelFate {
    std::string name;
    std::vector<ModelSource> sources;  // none: dropped
    // more_than_4_per_side (both sides), more_than_8 (never read); null: it reaches the file
    const char* dropped = nullptr;
};
// The models as the plot file gets them, from the command line as the selection left it, the
// number of them the plot file keeps (spl::models_kept) and the model names given after the
// eighth.
std::vector<ModelFate> model_fates(const spl::CommandLine& cmd, int kept,
                                   const std::vector<std::string>& beyond_eight);
std::vector<std::string> model_notes(const std::vector<ModelFate>& fates,
                                     const spl::CommandLine& cmd);

// The fields the command line holds after the ninth (model names vaduvav never reads).
std::vector<std::string> fields_beyond_nine(const spl::CommandLine& cmd);

}  // namespace pkdtool
