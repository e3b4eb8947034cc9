// Species list and channel selection.
//
// The species list holds one species per line, read as (A8,1X,A8): the species name in
// columns 1 to 8, its second name in columns 10 to 17 (the species name when column 10 is
// blank). A line with "!" or a blank in column 1 is a comment.
//
// For every species and wanted side the candidate channels are those whose name equals the
// species name in all 8 characters (and, on a two-sided run, whose side is the side); the
// one of lowest priority is chosen, the first of equal priorities staying best. A tie at
// priority 1 or 2 is ambiguous and leaves the species out on that side. The chosen channel
// is kept only when it is plotworthy.
#include <algorithm>
#include <bit>

#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Units.h"
#include "spl/Driver.h"

namespace spl {

void species_list(const Settings& set, Selection& sel) {
    if (recio::open(LIST_UNIT, {.file = set.PLTFIL.trim(), .status = "OLD", .action = "READ"}) !=
        0) {
        recio::check(recio::print(recio::CONSOLE, "PLTNAMES file = ", set.PLTFIL.trim(),
                                  " does not exist."));
        recio::exit_with_code(2);
    }
    sel.NNAMES = 0;
    for (;;) {
        recio::Text<8> name, label;
        int16_t st = recio::read(LIST_UNIT, "(A8,1X,A8)", name, label);
        if (st < 0) break;
        recio::check(st);
        if (name(1) == '!' || name(1) == ' ') continue;
        if (sel.NNAMES == MAXNAM) recio::stop_with_message("INCREASE MAXNAM IN VADUVAV");
        int k = sel.NNAMES++;
        sel.SPNAME[k] = name;
        sel.SPLABEL[k] = label(1) == ' ' ? name : label;
        sel.ICHSEL[k][0] = sel.ICHSEL[k][1] = 0;
    }
    recio::check(recio::close(LIST_UNIT));
    if (sel.NNAMES == 0) {
        recio::check(recio::print(recio::CONSOLE, "No species listed in", " ", "PLTNAMES file = ",
                                  set.PLTFIL.trim()));
        recio::exit_with_code(2);
    }
}

// The missing-value marker of run data values, compared bit for bit.
constexpr float MISSING = 9.9999E9f;

bool plotworthy(const pelk::RunRecord& run, int16_t b) {
    int16_t t = run.CHANTAB.CHTSET(b);
    // A time set number outside the table belongs to no time set.
    if (t <= 0 || t > pelk::MAXT) return false;
    int16_t n = run.TSETTAB.TSNPT(t);
    if (n == 0) return false;
    // Only the points that hold a measured value count.
    int last = std::min<int>({n, run.CHANTAB.CHNPT(b), pelk::MAXN});
    const int32_t clka = run.RUNHDR.CLKA;
    const uint32_t missing = std::bit_cast<uint32_t>(MISSING);
    int NUSE = 0;
    for (int p = 1; p <= last; ++p) {
        if (std::bit_cast<uint32_t>(run.CHVAL(p, b)) == missing) continue;
        // The count restarts at every usable point at or before the run start.
        if (run.TSETTAB.TSTIME(p, t) <= clka)
            NUSE = 1;
        else
            ++NUSE;
    }
    return NUSE > 1;
}

namespace {

void select_side(int16_t s, const pelk::RunRecord& run, Selection& sel) {
    const bool two_sided = run.RUNHDR.NSIDE > 1;
    const int nchan = std::min<int>(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int k = 0; k < sel.NNAMES; ++k) {
        int16_t B = 0, R = 0, PB = 0, PR = 0;
        for (int16_t c = 1; c <= nchan; ++c) {
            if (!(run.CHANTAB.CHNAME(c) == sel.SPNAME[k])) continue;
            if (two_sided && run.CHANTAB.CHSIDE(c) != s) continue;
            int16_t P = run.CHANTAB.CHPRI(c);
            if (B == 0) {
                B = c;
                PB = P;
            } else if (P < PB) {
                R = B;
                PR = PB;
                B = c;
                PB = P;
            } else {
                R = c;
                PR = P;
            }
        }
        if (B == 0) continue;
        if (R != 0 && PR == PB && PB <= 2) {
            recio::check(recio::print(recio::CONSOLE, "More than one ", sel.SPNAME[k],
                                      " with priority ", PB));
            continue;
        }
        if (plotworthy(run, B)) {
            sel.ICHSEL[k][s - 1] = B;
            ++sel.NPLOTW;
        }
    }
}

}  // namespace

void select_channels(CommandLine& cmd, const pelk::RunRecord& run, Selection& sel) {
    sel.NPLOTW = 0;
    if (run.RUNHDR.NSIDE <= 1) {
        cmd.ISIDE = 1;
        cmd.LRUNID = cmd.LRUN;
        select_side(1, run, sel);
    } else if (cmd.ISIDE == 0) {
        select_side(1, run, sel);
        select_side(2, run, sel);
    } else {
        select_side(cmd.ISIDE, run, sel);
    }
    if (sel.NPLOTW == 0) {
        recio::check(recio::print(recio::CONSOLE, "Run ", cmd.RUNID.first(cmd.LRUNID), " has no ",
                                  "plotworthy channels."));
        recio::exit_with_code(1);
    }
}

}  // namespace spl
