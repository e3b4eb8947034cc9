// What the reader's old RunID note means: the run number of the file in the old form, and the
// number the reader makes of it.
#pragma once

#include <cstdint>
#include <string>

#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/run/RecordScanner.h"

namespace pkdtool {

// The reader's note of a run number in the old form.
inline constexpr const char* OLD_RUNID_NOTE = "Note:  This run has old RunID format.";

// The run number as written, from the number the reader made of it: an old number w (below
// 10000) becomes (w / 1000) * 10000 + w rem 1000, so the thousands come back from the ten
// thousands and the rest from below 1000.
int32_t written_runnum(int32_t read);

// "RUNNUM 5123 is in the old form and reads as 50123; vaduvav writes nothing that depends on
// it (the plot file names the run by the identifier typed)".
std::string old_runid_meaning(int32_t read);

// A message of the reader as pkdtool shows it: the old RunID note with what it means (once
// per command, and not at all after quiet_notes()); every other message as it stands.
std::string reader_note(const std::string& line, const pelk::RunRecord& run);
// --quiet of dump, export and plot: the old RunID note is left out.
void quiet_notes();

// A file that ends inside its last record, a comment: "the file ends inside comment record
// 2 (record 9 of the file, 14 bytes of it there): that comment is cut short". Empty when the
// records are not cut so.
std::string cut_comment_note(const std::vector<Placed>& placed);

}  // namespace pkdtool
