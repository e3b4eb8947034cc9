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
// is kept only when it is plotworthy. The candidates of every name and side are grouped once
// per run (ChannelIndex), so each species is one look-up.
#include <algorithm>
#include <bit>

// 256-bit vector lanes for the usable-point count, where the C library tells whether the
// processor has them (its header is C that only GCC also takes as C++).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define VADUVAV_VECTOR_COUNT 1
#else
#define VADUVAV_VECTOR_COUNT 0
#endif

#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "spl/ChannelIndex.h"
#include "spl/Driver.h"

namespace spl {

void species_list(const Settings& set, Selection& sel) {
    if (recio::open(LIST_UNIT, {.file = set.PLTFIL.trim(), .status = "OLD", .action = "READ"}) !=
        0) {
        recio::check(recio::print(recio::CONSOLE, "PLTNAMES file = ", set.PLTFIL.trim(),
                                  " does not exist."));
        recio::exit_with_code(EXIT_NO_INPUT);
    }
    sel.NNAMES = 0;
    for (;;) {
        std::string_view line;
        int16_t st = recio::read_text(LIST_UNIT, line);
        if (st < 0) break;
        recio::check(st);
        // Columns past the end of the line read as blanks.
        const recio::Text<8> name = recio::columns(line, 1, 8), label = recio::columns(line, 10, 8);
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
        recio::exit_with_code(EXIT_NO_INPUT);
    }
}

using pelk::MISSING;

namespace {

// The points of one channel with the times of its time set.
struct Column {
    const float* value;  // compared bit for bit with the marker
    const int32_t* time;
    int32_t clka;
};

// Counts the usable points of the block of N points from p0 on and adds them to NUSE; when
// one of them is a restart point, adds only those from the last restart point on and returns
// true (the count is complete). In a partial block the lanes from `end` on hold no point
// (their table entries are read and ignored). Each pass over the block is free of branches,
// so that it is done in vector lanes.
template <int N, bool Partial>
bool count_block(const Column& col, int p0, int end, int& NUSE) {
    constexpr uint32_t missing = std::bit_cast<uint32_t>(MISSING);
    const auto not_usable = [&](int p) {
        return (std::bit_cast<uint32_t>(col.value[p]) == missing) | (Partial && p >= end);
    };
    // Counted the other way round, as the points that are not usable and those that are no
    // restart point, which keeps the loop to compares and sums.
    int unusable = 0, no_restart = 0;
    for (int i = 0; i < N; ++i) {
        const bool u = not_usable(p0 + i);
        unusable += u;
        no_restart += u | (col.time[p0 + i] > col.clka);
    }
    if (no_restart == N) {
        NUSE += N - unusable;
        return false;
    }
    int from = 0;  // the block's last restart point
    for (int i = 0; i < N; ++i) {
        const bool restart = !not_usable(p0 + i) & (col.time[p0 + i] <= col.clka);
        from = std::max(from, restart ? i : 0);
    }
    for (int i = 0; i < N; ++i) NUSE += !not_usable(p0 + i) & (i >= from);
    return true;
}

// The usable-point count of channel b. Inlined into each of its two builds below, so that
// the compiler lays out the passes over a block for that build's instruction set.
[[gnu::always_inline]] inline int count_usable(const pelk::RunRecord& run, int16_t b) {
    // Only the measured points count; a time set number outside the table belongs to no time
    // set and has none.
    int end = pelk::measured_count(run, b);
    if (end == 0) return 0;
    const int16_t t = run.CHANTAB.CHTSET(b);
    const Column col{&run.CHVAL(1, b), &run.TSETTAB.TSTIME(1, t), run.RUNHDR.CLKA};
    // A point is usable when its value is not the marker; the count restarts at every usable
    // point at or before the run start, so it is the number of usable points from the last
    // such point (if there is one) to the end. Counted in blocks from the end back towards
    // the start, stopping at the block that holds that point: blocks of 64 points, then of
    // 16, then one partial block at the start of the column.
    constexpr int LARGE = 64, SMALL = 16;
    static_assert(pelk::MAXN >= SMALL);
    int NUSE = 0;
    for (; end >= LARGE; end -= LARGE)
        if (count_block<LARGE, false>(col, end - LARGE, end, NUSE)) return NUSE;
    for (; end >= SMALL; end -= SMALL)
        if (count_block<SMALL, false>(col, end - SMALL, end, NUSE)) return NUSE;
    if (end > 0) count_block<SMALL, true>(col, 0, end, NUSE);
    return NUSE;
}

}  // namespace

int usable_points_base(const pelk::RunRecord& run, int16_t b) {
    return count_usable(run, b);
}

#if VADUVAV_VECTOR_COUNT
[[gnu::target("avx2")]] int usable_points_vector(const pelk::RunRecord& run, int16_t b) {
    return count_usable(run, b);
}
// The C library notes the processor's features while it starts, for its own choices; the
// choice here reads that note and makes no probe of its own.
bool vector_count_available() {
    return CPU_FEATURE_ACTIVE(AVX2);
}
#else
int usable_points_vector(const pelk::RunRecord& run, int16_t b) {
    return count_usable(run, b);
}
bool vector_count_available() {
    return false;
}
#endif

int usable_points(const pelk::RunRecord& run, int16_t b) {
    static const bool vector = vector_count_available();
    return vector ? usable_points_vector(run, b) : usable_points_base(run, b);
}

Plotworthiness plotworthiness(const pelk::RunRecord& run, int16_t b) {
    const int16_t t = run.CHANTAB.CHTSET(b);
    if (t == 0) return {Worth::NoTimeSet};
    if (t < 0 || t > pelk::MAXT) return {Worth::NoSuchTimeSet};
    if (run.TSETTAB.TSNPT(t) <= 0) return {Worth::NoTimes};
    const int n = usable_points(run, b);
    return {n >= PLOTWORTHY_POINTS ? Worth::Plotworthy : Worth::TooFewPoints, n};
}

bool plotworthy(const pelk::RunRecord& run, int16_t b) {
    return plotworthiness(run, b).reason == Worth::Plotworthy;
}

Choice choose_channel(const ChannelIndex& index, const recio::Text<8>& name, int16_t s) {
    Choice ch;
    const ChannelIndex::Group* g = index.find(name, s);
    if (g == nullptr) return ch;
    ch.B = g->B;
    ch.R = g->R;
    ch.PB = g->PB;
    ch.PR = g->PR;
    ch.ambiguous = g->ambiguous();
    for (int16_t c = g->first; c != 0; c = index.next(c)) ch.CAND[ch.NCAND++] = c;
    return ch;
}

Choice choose_channel(const pelk::RunRecord& run, const recio::Text<8>& name, int16_t s) {
    ChannelIndex index;
    index.build(run);
    return choose_channel(index, name, s);
}

namespace {

void select_side(int16_t s, const pelk::RunRecord& run, const ChannelIndex& index, Selection& sel,
                 SelectionDecisions* decided) {
    for (int k = 1; k <= sel.NNAMES; ++k) {
        SideDecision* d = decided ? &decided->side(k, s) : nullptr;
        if (d) d->choice = choose_channel(index, sel.SPNAME(k), s);
        const ChannelIndex::Group* g = index.find(sel.SPNAME(k), s);
        if (g == nullptr) continue;
        if (g->ambiguous()) {
            recio::check(recio::print(recio::CONSOLE, "More than one ", sel.SPNAME(k),
                                      " with priority ", g->PB));
            continue;
        }
        const Plotworthiness worth = plotworthiness(run, g->B);
        if (d) {
            d->judged = true;
            d->worth = worth;
        }
        if (worth.reason == Worth::Plotworthy) {
            sel.ICHSEL(k, s) = g->B;
            ++sel.NPLOTW;
        }
    }
}

}  // namespace

void select_channels(CommandLine& cmd, const pelk::RunRecord& run, Selection& sel,
                     SelectionDecisions* decided) {
    ChannelIndex index;
    index.build(run);
    sel.NPLOTW = 0;
    const SideRange sides = selected_sides(run.RUNHDR.NSIDE, cmd.ISIDE);
    if (run.RUNHDR.NSIDE <= 1) {  // the side letter is part of the run identifier
        cmd.ISIDE = 1;
        cmd.LRUNID = cmd.LRUN;
    }
    for (int16_t s = sides.first; s <= sides.last; ++s) select_side(s, run, index, sel, decided);
    if (sel.NPLOTW == 0) {
        recio::check(recio::print(recio::CONSOLE, "Run ", cmd.RUNID.first(cmd.LRUNID), " has no ",
                                  "plotworthy channels."));
        recio::exit_with_code(EXIT_NOT_PLOTWORTHY);
    }
}

}  // namespace spl
