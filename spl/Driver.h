// The program's phases, in the order they run: command line, site configuration, opening
// and reading the run, species list and channel selection, plot file header, data and
// model series. Each phase leaves its results in the program state below; the later
// phases only read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PELKSUBS/RDPKD.h"
#include "PELKSUBS/RunRecord.h"
#include "recio/Status.h"
#include "recio/Table.h"
#include "recio/Text.h"
#include "recio/Units.h"

namespace spl {

constexpr int16_t PLOT_UNIT = 1;
constexpr int16_t PKD_UNIT = 2;
constexpr int16_t LIST_UNIT = 9;  // MODELING.PRM, then the species list
using pelk::COMMENT_UNIT;         // the scratch file of the comment copies
constexpr int MAXMOD = 8;
constexpr int MAXNAM = 100;

// The program's exit statuses; the stop and the failure report end with theirs
// (recio/Program.h).
constexpr int16_t EXIT_DONE = 0;            // the plot file written, or the usage or version shown
constexpr int16_t EXIT_NOT_PLOTWORTHY = 1;  // no channel of the run is plotworthy
constexpr int16_t EXIT_NO_INPUT = 2;  // no run identifier; the run or the species list not read

// Command line results.
struct CommandLine {
    recio::Text<80> LINE;  // work line: command tail, configuration lines, run file name
    recio::Text<64> RUNID;
    int16_t LRUNID = 0;
    int16_t LRUN = 0;
    int16_t ISIDE = 0;
    int16_t NMODEL = 0;
    recio::Table<recio::Text<8>, 1, MAXMOD> MODNAM;
};

// Site configuration.
struct Settings {
    recio::Text<40> PLTFIL;
    recio::Text<76> PKDDIR;  // the whole value of the line (80 columns less the key)
    int16_t LPKDIR = 0;
};

// Species list and channel selection.
struct Selection {
    int16_t NNAMES = 0;
    recio::Table<recio::Text<8>, 1, MAXNAM> SPNAME;
    recio::Table<recio::Text<8>, 1, MAXNAM> SPLABEL;
    recio::Table2<int16_t, MAXNAM, 2> ICHSEL;  // ICHSEL(k, s): species k, side s
    int16_t NPLOTW = 0;
};

struct Program {
    // A program state on the heap (pkdtool's explain) reuses the storage of the last one
    // deleted, as the run record does: a process that explains run after run maps its 280 KB
    // once.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    CommandLine cmd;
    Settings set;
    Selection sel;
    pelk::RunRecord run;
};

// The program state lives in static storage for the whole run.
Program& state();
// Back to the program-start state (in-process tests, fuzzing).
void reset_state();

// What the phases decide, as data, for a tool that explains a run: a phase given one of these
// records in it what it decided, as far as it gets before an ending; the program gives none.
struct RunOpened {
    int16_t status = recio::OK;  // the status of the run data file's open; OK: it opened
    pelk::ReadNotes notes;       // the notes the reader wrote
};
struct SelectionDecisions;  // below, with the parts of the selection

// The phases.
void command_line(CommandLine& cmd);
void site_configuration(CommandLine& cmd, Settings& set);
// The settings that stand when the configuration has no line for them: the species list
// PLTNAMES.LIS and no run data prefix.
void default_settings(Settings& set);
// The reader's comment copies go to unit 10, a scratch file unless the caller names
// another file (a tool that must write nothing gives the device "NUL").
void open_run(CommandLine& cmd, const Settings& set, pelk::RunRecord& run,
              const recio::OpenSpec& comment_file = {.status = "SCRATCH"},
              RunOpened* decided = nullptr);
void species_list(const Settings& set, Selection& sel);
void select_channels(CommandLine& cmd, const pelk::RunRecord& run, Selection& sel,
                     SelectionDecisions* decided = nullptr);

// The sides the selection runs over: side 1 of a run with at most one side, else both sides
// or the one that the side letter names.
struct SideRange {
    int16_t first, last;
};
constexpr SideRange selected_sides(int16_t nside, int16_t iside) {
    if (nside <= 1) return {1, 1};
    if (iside == 0) return {1, 2};
    return {iside, iside};
}
void plot_header(const CommandLine& cmd, const pelk::RunRecord& run);
void plot_series(CommandLine& cmd, const pelk::RunRecord& run, const Selection& sel);
// The models the plot file holds: with both sides only the first MAXMOD_BOTH_SIDES, as their
// sources are numbered side after side; plot_series keeps them with keep_models, which says
// so on the console when it drops any.
constexpr int16_t MAXMOD_BOTH_SIDES = 4;
int16_t models_kept(const CommandLine& cmd);
void keep_models(CommandLine& cmd);

// The parts of the selection, for tools that explain it.
struct Choice {
    int16_t B = 0, R = 0;    // best channel and runner-up, 0 = none
    int16_t PB = 0, PR = 0;  // their priorities
    bool ambiguous = false;  // a tie at priority 1 or 2: the species is left out
    int16_t NCAND = 0;       // the candidates, in channel order
    int16_t CAND[pelk::MAXC] = {};
};
class ChannelIndex;
// The choice for a species name on one side, from the run's channel index, or from an index
// built for this one look-up.
Choice choose_channel(const ChannelIndex& index, const recio::Text<8>& name, int16_t side);
Choice choose_channel(const pelk::RunRecord& run, const recio::Text<8>& name, int16_t side);
// The usable-point count of channel b: counted from the last usable point at or before the
// run start to the end of its measured points (pelk::measured_count); the channel is
// plotworthy from PLOTWORTHY_POINTS on.
constexpr int PLOTWORTHY_POINTS = 2;
int usable_points(const pelk::RunRecord& run, int16_t b);
// The same count by each of its two builds: for the base instruction set, and for 256-bit
// vector lanes, which only a processor for which vector_count_available() holds may run.
// usable_points takes the second where it may, chosen once per process.
int usable_points_base(const pelk::RunRecord& run, int16_t b);
int usable_points_vector(const pelk::RunRecord& run, int16_t b);
bool vector_count_available();
// Why channel b is or is not plotworthy. Only a channel with a time set of times has its
// points counted; the count is 0 for the other reasons.
enum class Worth : uint8_t {
    Plotworthy,     // at least PLOTWORTHY_POINTS usable points
    TooFewPoints,   // fewer
    NoTimeSet,      // time set number 0
    NoSuchTimeSet,  // a time set number outside the table
    NoTimes,        // its time set has no times
};
struct Plotworthiness {
    Worth reason = Worth::NoTimeSet;
    int usable = 0;
};
Plotworthiness plotworthiness(const pelk::RunRecord& run, int16_t b);
bool plotworthy(const pelk::RunRecord& run, int16_t b);

// The selection's decision for one species on one side: the channels of its name and the
// choice among them; an ambiguous choice leaves the species out, else the best channel's
// plotworthiness decides whether it is kept (ICHSEL).
struct SideDecision {
    Choice choice;
    bool judged = false;  // there is a best channel and no ambiguity: worth is its verdict
    Plotworthiness worth;
};
// decided.side(k, s) for species k and the sides the selection runs over (selected_sides),
// taken side after side, the species in list order on each.
struct SelectionDecisions {
    recio::Table2<SideDecision, MAXNAM, 2> side;
};

// The whole program; ends by throwing recio::ProgramEnd.
[[noreturn]] void VADUVAV();
// The whole program as main runs it: the normal end closes the units and returns the exit
// status 0; every other ending throws recio::ProgramEnd as in VADUVAV().
int run_VADUVAV();

}  // namespace spl
