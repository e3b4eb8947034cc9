/*
 * Holds the counts of a run description against the reader's capacities, words each excess as a
 * warning, and can make a copy cut down to what the reader accepts. Listing and cutting both take
 * their counts from one helper, so they agree on what is too many. The loader at the end joins
 * them: it reads and describes a file, warns of each overflow, and, if one would make the reader
 * refuse, writes the cut copy back to bytes before the record is read.
 */
#include "tools/pkdtool/run/Capacities.h"

#include <algorithm>

#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/text/Messages.h"

namespace pkdtool {
namespace {

std::string at(const char* list, std::size_t i) {
    return std::string(list) + "[" + std::to_string(i) + "]";
}

// A written count wins over the length of the list even when the two disagree; the length stands
// in only when the count is absent.
int count_of(const std::optional<int16_t>& n, std::size_t listed) {
    return n ? *n : static_cast<int>(listed);
}

// A count above its capacity.
void beyond(std::vector<Overflow>& out, std::string member, int n, const char* what, int max,
            const char* name, bool refused) {
    // A count equal to its capacity passes, and so does a negative one.
    if (n <= max) return;
    out.push_back(
        {std::move(member),
         std::to_string(n) + " " + what + ", beyond the " + std::to_string(max) + " (" + name +
             ") vaduvav reads: its reader " +
             (refused ? std::string("refuses the file") : "keeps the first " + std::to_string(max)),
         refused});
}

}  // namespace

std::vector<Overflow> overflows(const pelk::RunDescription& d) {
    using pelk::listed_size;
    std::vector<Overflow> out;
    beyond(out, "header.NCHAN", count_of(d.NCHAN, d.channels.size()), "channels", pelk::MAXC,
           "MAXC", true);
    beyond(out, "header.NTSET", count_of(d.NTSET, d.timesets.size()), "time sets", pelk::MAXT,
           "MAXT", true);
    beyond(out, "header.NSDIST", count_of(d.NSDIST, d.sdist.size()), "SDIST pairs", pelk::MAXSD,
           "MAXSD", true);
    beyond(out, "header.NINST", count_of(d.NINST, d.instruments.size()), "instruments",
           pelk::MAXINST, "MAXINST", true);
    // The format-1 pairs fill channel entries.
    if (d.FMTTYP == 1)
        beyond(out, "header.NAUX", count_of(d.NAUX, d.aux1.size()), "format-1 pairs", pelk::MAXC,
               "MAXC", true);
    // These records carry their own parameter counts, so each is checked separately and named by
    // its zero-based index, as in "aux2[0].N".
    if (d.FMTTYP == 2)
        for (std::size_t i = 0; i < d.aux2.size(); ++i)
            beyond(out, at("aux2", i) + ".N", count_of(d.aux2[i].N, d.aux2[i].params.size()),
                   "parameters", pelk::MAXAUX, "MAXAUX", true);
    for (std::size_t k = 0; k < d.timesets.size(); ++k)
        beyond(out, at("timesets", k) + ".M", count_of(d.timesets[k].M, d.timesets[k].times.size()),
               "times", pelk::MAXN, "MAXN", true);
    for (std::size_t i = 0; i < d.channels.size(); ++i) {
        const pelk::Channel& c = d.channels[i];
        // This is the count as declared, which may differ from the number of values listed; the
        // flag points below are judged against it.
        const int npt = count_of(c.CHNPT, c.values.size());
        beyond(out, at("channels", i) + ".CHNPT", npt, "values", pelk::MAXN, "MAXN", true);
        beyond(out, at("channels", i) + ".CHNFLG", count_of(c.CHNFLG, c.flags.size()), "flag pairs",
               pelk::MAXFLG, "MAXFLG", false);
        // The pairs whose point lies outside the channel's points, in one warning.
        std::size_t outside = 0, first = 0;
        for (std::size_t j = 0; j < c.flags.size(); ++j) {
            const int p = c.flags[j].point;
            // Points count from 1, and a point past MAXN is outside even when CHNPT is larger.
            // With a CHNPT of 0 or less every pair is outside.
            if (p >= 1 && p <= std::min<int>(npt, pelk::MAXN)) continue;
            // Only the first pair outside is remembered, to name it in the warning. Three such
            // pairs give "(and 2 more pairs)".
            if (outside++ == 0) first = j;
        }
        if (outside > 0)
            out.push_back(
                {at("channels", i) + "." + at("flags", first) + ".point",
                 "point " + std::to_string(c.flags[first].point) +
                     " is outside the channel's points 1 to " + std::to_string(std::max(npt, 0)) +
                     (outside == 1 ? std::string()
                                   : " (and " + std::to_string(outside - 1) + " more pairs)") +
                     ": its reader ignores " + (outside == 1 ? "the pair" : "them"),
                 false});
    }
    for (std::size_t j = 0; j < d.comments.size(); ++j)
        beyond(out, at("comments", j) + ".CMTLEN",
               count_of(d.comments[j].CMTLEN, d.comments[j].text.size()), "characters",
               pelk::MAXCMT, "MAXCMT", false);
    return out;
}

std::string overflow_text(const Overflow& o) {
    return o.member + ": " + o.text;
}

// Only the counts that make the reader refuse are cut. CHNFLG and CMTLEN stay as they are, since
// their overflows are marked as not refused.
pelk::RunDescription within_capacities(const pelk::RunDescription& d) {
    pelk::RunDescription r = d;
    // A count is cut to its capacity, and a list longer than that with it.
    const auto cut = [](std::optional<int16_t>& n, auto& list, int16_t max) {
        // The declared count decides, not the list: with a capacity of 400, a count of 500 over
        // 300 values becomes 400 and the 300 values stay. A list longer than the capacity is left
        // alone while its count is within it.
        if (count_of(n, list.size()) <= max) return;
        n = max;
        if (list.size() > static_cast<std::size_t>(max)) list.resize(static_cast<std::size_t>(max));
    };
    cut(r.NCHAN, r.channels, pelk::MAXC);
    cut(r.NTSET, r.timesets, pelk::MAXT);
    cut(r.NSDIST, r.sdist, pelk::MAXSD);
    cut(r.NINST, r.instruments, pelk::MAXINST);
    if (r.FMTTYP == 1) cut(r.NAUX, r.aux1, pelk::MAXC);
    if (r.FMTTYP == 2)
        for (pelk::Aux2Record& a : r.aux2) cut(a.N, a.params, pelk::MAXAUX);
    for (pelk::TimeSet& t : r.timesets) cut(t.M, t.times, pelk::MAXN);
    // The channel list was cut above, so this runs over the channels that are kept only.
    for (pelk::Channel& c : r.channels) cut(c.CHNPT, c.values, pelk::MAXN);
    return r;
}

bool load_run_within(const std::string& path, pelk::RunRecord& run, LoadedRun& out,
                     std::optional<Description>& written) {
    // Cleared first, so that a failed read or a file taken as it stands leaves no description from
    // an earlier call.
    written.reset();
    if (!read_run_file(path, out)) return false;
    Description d = describe_written(out.placed, out.framed.framing);
    const std::vector<Overflow> over = overflows(d.run);
    bool refused = false;
    for (const Overflow& o : over) {
        message(path, "warning: " + overflow_text(o) + (o.refused ? "; shown within it" : ""));
        refused |= o.refused;
    }
    // Overflows the reader merely clips or ignores do not come here: the file's own bytes are then
    // read.
    if (refused) {
        // The run within the capacities, written again, is what the reader reads.
        out.bytes = pelk::write_pkd(within_capacities(d.run), {.framing = d.framing});
        // The bytes in out are new, so its records must be taken apart again before the record
        // reader uses them.
        if (!take_run_apart(path, out)) return false;
        // Moved only now that d is no longer needed. It is set before the last read, so it can
        // hold a value even when the function returns false.
        written = std::move(d);
    }
    return read_run_record(path, run, out);
}

}  // namespace pkdtool
