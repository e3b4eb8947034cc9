// RDPKD: reads one run data file from its first record to its end into the run record,
// checks the header's counts against the tables, repairs CLKB, RUNNUM, CHUNIT and CHW16,
// and copies the comment records to the comment file on unit 10.
#pragma once

#include <cstdint>

#include "PELKSUBS/RunRecord.h"

namespace pelk {

// The scratch text file that receives the comment copies, open before RDPKD runs.
constexpr int16_t COMMENT_UNIT = 10;

// The notes the reader writes on the console, kept as data for a tool that explains a run.
struct ReadNotes {
    bool old_runid = false;  // RUNNUM was in the old form and was converted
};

// IUNIT: the run data file, open as unformatted and positioned after its signature byte.
// IERR = 0: the whole file was read and the unit is closed. IERR = -1: a count of the file
// exceeds a table; its console message is written, the unit is left open and the record is
// partly filled. A damaged record ends the program with "ZOVIVOV ABORTED" on standard error;
// an input/output failure without a branch ends it with the failure report. notes, when
// given, keeps the notes written.
void RDPKD(int16_t& IERR, int16_t IUNIT, RunRecord& run, ReadNotes* notes = nullptr);

}  // namespace pelk
