// The capacities of the run record against a run's description: every count and field
// beyond what vaduvav's reader takes, named by its member in the description (as dump --json
// and make name it), and the run within those capacities. make warns of them; dump and
// export read a file beyond them as far as the capacities reach, so that it can be looked
// at and rescued.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tools/pkdtool/run/LoadedRun.h"
#include "tools/pkdtool/run/RunJson.h"

namespace pkdtool {

struct Overflow {
    std::string member;  // "channels[0].CHNPT"
    std::string text;    // what is beyond, and what the reader does with it
    bool refused;        // the reader refuses the file (else it clips or ignores)
};

// Every overflow of d, in the order of the description.
std::vector<Overflow> overflows(const pelk::RunDescription& d);
// "channels[0].CHNPT: 401 values, beyond the 400 (MAXN) vaduvav reads: its reader refuses
// the file".
std::string overflow_text(const Overflow& o);

// d with every count the reader refuses cut to its capacity, and its list with it.
pelk::RunDescription within_capacities(const pelk::RunDescription& d);

// load_run for dump and export: a file whose counts go beyond what the reader takes is read
// within the capacities instead of refused. Each overflow is a warning on standard error;
// written is then the file as written (null when the reader took the file as it stands).
bool load_run_within(const std::string& path, pelk::RunRecord& run, LoadedRun& out,
                     std::optional<Description>& written);

}  // namespace pkdtool
