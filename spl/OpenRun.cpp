// Opening the run: the run data file is the prefix, the run identifier without its side
// letter, and ".PKD"; it is read whole into the run record by RDPKD.
#include "PELKSUBS/RDPKD.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Units.h"
#include "spl/Driver.h"

namespace spl {

void open_run(CommandLine& cmd, const Settings& set, pelk::RunRecord& run,
              const recio::OpenSpec& comment_file, RunOpened* decided) {
    // The name is built whole, even where it is longer than the work line, so that the
    // message shows the name that failed to open.
    recio::Text<decltype(set.PKDDIR)::capacity + 64 + 4> name;
    name.assign_concat({set.PKDDIR.first(set.LPKDIR), cmd.RUNID.first(cmd.LRUN), ".PKD"});
    cmd.LINE = name.view();
    // Past the parts the name is blanks.
    const std::string_view shown = recio::trim(name.first(set.LPKDIR + cmd.LRUN + 4));
    const int16_t opened = recio::open(
        PKD_UNIT, {.file = name.view(), .status = "OLD", .form = "UNFORMATTED", .action = "READ"});
    if (decided) decided->status = opened;
    if (opened != recio::OK) {
        recio::check(recio::print(recio::CONSOLE, "File = ", shown, " does not exist."));
        recio::exit_with_code(EXIT_NO_INPUT);
    }
    run.INSTTAB.INSTID(0) = 0;
    recio::check(recio::open(COMMENT_UNIT, comment_file));
    int16_t IERR = 0;
    pelk::RDPKD(IERR, PKD_UNIT, run, decided ? &decided->notes : nullptr);
    if (IERR != 0) recio::exit_with_code(EXIT_NO_INPUT);
    // The comment copies are written out now, so that a failure to store them ends the
    // run here, before any plot file is made.
    recio::check(recio::flush(COMMENT_UNIT));
}

}  // namespace spl
