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
        const int k = ++sel.NNAMES;
        sel.SPNAME(k) = name;
        sel.SPLABEL(k) = label(1) == ' ' ? name : label;
        sel.ICHSEL(k, 1) = sel.ICHSEL(k, 2) = 0;
    }
    recio::check(recio::close(LIST_UNIT));
    if (sel.NNAMES == 0) {
        recio::check(recio::print(recio::CONSOLE, "No species listed in", " ",
                                  "PLTNAMES file = ", set.PLTFIL.trim()));
        recio::exit_with_code(2);
    }
}

// The missing-value marker of run data values, compared bit for bit.
constexpr float MISSING = 9.9999E9f;

int usable_points(const pelk::RunRecord& run, int16_t b) {
    int16_t t = run.CHANTAB.CHTSET(b);
    // A time set number outside the table belongs to no time set.
    if (t <= 0 || t > pelk::MAXT) return 0;
    int16_t n = run.TSETTAB.TSNPT(t);
    // Only the points that hold a measured value count.
    int last = std::min<int>({n, run.CHANTAB.CHNPT(b), pelk::MAXN});
    if (last <= 0) return 0;
    const int32_t clka = run.RUNHDR.CLKA;
    const uint32_t missing = std::bit_cast<uint32_t>(MISSING);
    const float* value = &run.CHVAL(1, b);            // points 1..last of the channel
    const int32_t* time = &run.TSETTAB.TSTIME(1, t);  // and of its time set
    // The count restarts at every usable point at or before the run start, so it is the
    // number of usable points after the last such point, plus 1 for that point if there is
    // one: counted from the end of the time set back to it.
    int NUSE = 0;
    for (int p = last - 1; p >= 0; --p) {
        if (std::bit_cast<uint32_t>(value[p]) == missing) continue;
        if (time[p] <= clka) return NUSE + 1;
        ++NUSE;
    }
    return NUSE;
}

bool plotworthy(const pelk::RunRecord& run, int16_t b) {
    return usable_points(run, b) > 1;
}

Choice choose_channel(const pelk::RunRecord& run, const recio::Text<8>& name, int16_t s) {
    const bool two_sided = run.RUNHDR.NSIDE > 1;
    const int nchan = std::min<int>(run.RUNHDR.NCHAN, pelk::MAXC);
    Choice ch;
    for (int16_t c = 1; c <= nchan; ++c) {
        if (!(run.CHANTAB.CHNAME(c) == name)) continue;
        if (two_sided && run.CHANTAB.CHSIDE(c) != s) continue;
        ch.CAND[ch.NCAND++] = c;
        int16_t P = run.CHANTAB.CHPRI(c);
        if (ch.B == 0) {
            ch.B = c;
            ch.PB = P;
        } else if (P < ch.PB) {
            ch.R = ch.B;
            ch.PR = ch.PB;
            ch.B = c;
            ch.PB = P;
        } else {
            ch.R = c;
            ch.PR = P;
        }
    }
    ch.ambiguous = ch.R != 0 && ch.PR == ch.PB && ch.PB <= 2;
    return ch;
}

namespace {

void select_side(int16_t s, const pelk::RunRecord& run, Selection& sel) {
    for (int k = 1; k <= sel.NNAMES; ++k) {
        Choice ch = choose_channel(run, sel.SPNAME(k), s);
        if (ch.B == 0) continue;
        if (ch.ambiguous) {
            recio::check(recio::print(recio::CONSOLE, "More than one ", sel.SPNAME(k),
                                      " with priority ", ch.PB));
            continue;
        }
        if (plotworthy(run, ch.B)) {
            sel.ICHSEL(k, s) = ch.B;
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
