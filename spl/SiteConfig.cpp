// Site configuration "MODELING.PRM": lines whose column 1 starts a key.
//   PLTNAMES=name   species list file name: exactly columns 10 to 49
//   PKD=prefix      put in front of run data file names, up to the last non-blank column
// The last occurrence of a key counts; an empty PKD= removes the prefix. A missing file
// is created empty and the defaults stand.
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "spl/Driver.h"

namespace spl {

void default_settings(Settings& set) {
    set.PLTFIL = "PLTNAMES.LIS";
    set.LPKDIR = 0;
    set.PKDDIR = "";
}

void site_configuration(CommandLine& cmd, Settings& set) {
    default_settings(set);
    recio::check(recio::open(LIST_UNIT, {.file = "MODELING.PRM", .status = "UNKNOWN"}));
    for (;;) {
        std::string_view text;
        int16_t st = recio::read_text(LIST_UNIT, text);
        if (st < 0) break;
        recio::check(st);
        cmd.LINE = recio::columns(text, 1, 80);
        std::string_view line = cmd.LINE.view();
        if (line.substr(0, 9) == "PLTNAMES=") {
            set.PLTFIL = line.substr(9, 40);
        } else if (line.substr(0, 4) == "PKD=") {
            // The whole value is kept, also beyond 40 characters, so that a long prefix
            // is never cut short into another directory's name.
            set.LPKDIR = static_cast<int16_t>(cmd.LINE.trimmed_length() - 4);
            if (set.LPKDIR > 0) set.PKDDIR = line.substr(4);
        }
    }
    recio::check(recio::close(LIST_UNIT));
}

}  // namespace spl
