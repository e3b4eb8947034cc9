/*
 * Words the notes on two oddities of a run file: a run number in the old form, and a last comment
 * cut off by the end of the file. Two flags shared by the whole process decide whether the run
 * number note is still shown; an empty string means there is nothing to show.
 */
#include "tools/pkdtool/run/Notes.h"

namespace pkdtool {
namespace {

bool quiet = false;
bool old_runid_shown = false;

}  // namespace

int32_t written_runnum(int32_t read) {
    // 50123 gives 5 * 1000 + 123 = 5123.
    return (read / 10000) * 1000 + read % 10000;
}

std::string old_runid_meaning(int32_t read) {
    return "RUNNUM " + std::to_string(written_runnum(read)) + " is in the old form and reads as " +
           std::to_string(read) +
           "; vaduvav writes nothing that depends on it (the plot file names the run by the "
           "identifier typed)";
}

void quiet_notes() {
    quiet = true;
}

std::string reader_note(const std::string& line, const pelk::RunRecord& run) {
    if (line != OLD_RUNID_NOTE) return line;
    // Once per command, however many runs it reads.
    if (quiet || old_runid_shown) return {};
    old_runid_shown = true;
    return line + " " + old_runid_meaning(run.RUNHDR.RUNNUM);
}

std::string cut_comment_note(const std::vector<Placed>& placed) {
    if (placed.empty()) return {};
    // Only the last place can hold an incomplete frame, since place() stops there.
    const Placed& p = placed.back();
    if (p.kind != pelk::RecordKind::Comment || !p.frame || p.frame->complete) return {};
    return "the file ends inside " + kind_name(p.kind, p.index) + " (record " +
           std::to_string(p.frame->number) + " of the file, " + std::to_string(p.frame->size) +
           " bytes of it there): that comment is cut short";
}

}  // namespace pkdtool
