/*
 * Checks the meaning of a run's records one at a time, reading fields straight from the frame
 * bytes and reporting through a callback. Records must come in file order, because the header
 * leaves the side and time set counts, the time sets their lengths, and a channel record the name
 * that prefixes warnings about its data. The collected lengths are never cleared, so each file
 * needs a checker of its own. A separate function at the end gathers the .PKD files of a
 * directory.
 */
#include "tools/pkdtool/run/DeepCheck.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "PELKSUBS/Layout.h"
#include "PELKSUBS/RunRecord.h"
#include "recio/Text.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/run/MeasuredSeries.h"

namespace pkdtool {
namespace {

using K = pelk::RecordKind;
using namespace pelk::layout;

// A clock value DHHMM whose HHMM is a time of day.
bool time_of_day(int32_t v) {
    // The remainder takes the sign of v, so it is negated after the division, which also holds for
    // the lowest int32_t. For 12360 it is 2360: hour 23 passes, minute 60 does not.
    const int32_t hhmm = v < 0 ? -(v % 10000) : v % 10000;
    return hhmm / 100 < 24 && hhmm % 100 < 60;
}

// Meant for values that failed time_of_day. When both parts are wrong the minute is named: 2575
// gives "minute 75".
std::string clock_problem(const char* what, int32_t v) {
    const int32_t hhmm = v < 0 ? -(v % 10000) : v % 10000;
    return std::string(what) + " " + std::to_string(v) + " is no time of day (" +
           (hhmm % 100 >= 60 ? "minute " + std::to_string(hhmm % 100)
                             : "hour " + std::to_string(hhmm / 100)) +
           ")";
}

std::string points(int n) {
    return std::to_string(n) + (n == 1 ? " point" : " points");
}

}  // namespace

void DeepCheck::record(const Placed& p) {
    // The checks read at fixed offsets, so a record without a complete frame is skipped.
    if (!p.frame || !p.frame->complete) return;
    switch (p.kind) {
        case K::Header:
            header(p);
            break;
        case K::TimeSet:
            time_set(p);
            break;
        case K::Channel:
            channel(p);
            break;
        case K::Data:
            data(p);
            break;
        default:
            break;
    }
}

void DeepCheck::header(const Placed& p) {
    const pelk::Bytes& d = p.frame->data;
    const Counts c = header_counts(d);
    nside_ = c.NSIDE;
    ntset_ = c.NTSET;
    const int32_t clka = get_i32(d, HEADER["CLKA"].offset);
    const int32_t clkb = get_i32(d, HEADER["CLKB"].offset);
    if (!time_of_day(clka)) warn_(p, clock_problem("CLKA", clka));
    if (clkb != 0 && !time_of_day(clkb)) warn_(p, clock_problem("CLKB", clkb));
}

void DeepCheck::time_set(const Placed& p) {
    const pelk::Bytes& d = p.frame->data;
    const int m = get_i16(d, TIMESET["M"].offset);
    // Pushed for every time set, a negative M as 0, so that time set n stays at index n - 1.
    times_.push_back(std::max(m, 0));
    int bad = 0, back = 0, first_bad = 0, first_back = 0;
    int32_t bad_value = 0, before = 0, after = 0, last = 0;
    // M may claim more times than the record holds, so the loop also stops at the last time that
    // fits in the data.
    for (int j = 1; j <= m && TIMESET.size + TIME.size * static_cast<std::size_t>(j) <= d.size();
         ++j) {
        const int32_t t = get_i32(d, TIMESET.size + TIME.size * static_cast<std::size_t>(j - 1));
        if (!time_of_day(t) && bad++ == 0) first_bad = j, bad_value = t;
        // Each time is compared with the one just before it, not with the highest so far: 900,
        // 800, 850 is one backward step, at time 2.
        if (j > 1 && t < last && back++ == 0) first_back = j, before = last, after = t;
        last = t;
    }
    if (bad > 0)
        warn_(p, clock_problem(("time " + std::to_string(first_bad)).c_str(), bad_value) +
                     (bad > 1 ? ", and " + std::to_string(bad - 1) + " more" : ""));
    if (back > 0)
        warn_(p, "the clock runs backwards at time " + std::to_string(first_back) + " (" +
                     clock_text(before) + ", then " + clock_text(after) + ")" +
                     (back > 1 ? ", and " + std::to_string(back - 1) + " more times" : ""));
}

void DeepCheck::channel(const Placed& p) {
    const pelk::Bytes& d = p.frame->data;
    const int16_t side = get_i16(d, CHANNEL["CHSIDE"].offset);
    chtset_ = get_i16(d, CHANNEL["CHTSET"].offset);
    const Field& name = CHANNEL["CHNAME"];
    // Kept as a member because the data record that follows is reported under this name too.
    channel_ = "channel '" + text_.utf8(recio::trim(get_text(d, name.offset, name.size()))) + "': ";
    const int16_t npt = get_i16(d, CHANNEL["CHNPT"].offset);
    // An NSIDE of 0 is treated as one side. Side 0 is accepted on a one-sided run, but with more
    // sides it must be 1 or above.
    const int16_t sides = std::max<int16_t>(nside_, 1);
    if (side > sides || (nside_ > 1 && side < 1))
        warn_(p, channel_ + "CHSIDE " + std::to_string(side) + " is beyond NSIDE (" +
                     std::to_string(nside_) + "): the selection never finds the channel on " +
                     (nside_ > 1 ? "a side" : "that side"));
    // The lengths are consulted only for a number within NTSET, from 1 up, whose time set has been
    // read; these tests keep the index in bounds. With 10 times and a CHNPT of 12 the warning is
    // given.
    if (chtset_ > ntset_)
        warn_(p, channel_ + "time set number " + std::to_string(chtset_) + " is beyond NTSET (" +
                     std::to_string(ntset_) + ")");
    else if (chtset_ >= 1 && static_cast<std::size_t>(chtset_) <= times_.size() &&
             npt > times_[static_cast<std::size_t>(chtset_ - 1)])
        warn_(p, channel_ + "CHNPT " + std::to_string(npt) + " is above the " +
                     points(times_[static_cast<std::size_t>(chtset_ - 1)]) + " of time set " +
                     std::to_string(chtset_) + ": the values beyond have no time");
}

void DeepCheck::data(const Placed& p) {
    const pelk::Bytes& d = p.frame->data;
    int bad = 0, first = 0;
    for (std::size_t off = 0; off + VALUE.size <= d.size(); off += VALUE.size) {
        // The four bytes are fetched as an integer and reinterpreted bit for bit; a numeric
        // conversion would give another value.
        const float v = std::bit_cast<float>(static_cast<uint32_t>(get_i32(d, off)));
        // Values are numbered from 1, and only the first bad one is named while the rest are
        // counted.
        if (!std::isfinite(v) && bad++ == 0) first = static_cast<int>(off / VALUE.size) + 1;
    }
    if (bad > 0)
        warn_(p, channel_ + "value " + std::to_string(first) + " is no finite number" +
                     (bad > 1 ? ", and " + std::to_string(bad - 1) + " more" : ""));
}

namespace {

// The .PKD files of dir (and, recursive, of the directories under it, a symbolic link to a
// directory not entered) into files, each named dir/NAME.
void collect_pkd_files(const std::string& dir, bool recursive, std::vector<std::string>& files) {
    // An empty dir stays empty, since adding a slash would point at the root directory.
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (const DirEntry& e : list_directory(dir)) {
        const std::string& name = e.name;
        // Links are skipped because one that leads back to a parent directory would make the
        // recursion loop.
        if (recursive && e.directory && !e.link) collect_pkd_files(prefix + name, true, files);
        // The length test keeps substr in range and leaves out a file named just ".PKD".
        if (name.size() > 4 &&
            recio::same_ignoring_case(std::string_view(name).substr(name.size() - 4), ".PKD") &&
            !e.directory)
            files.push_back(prefix + name);
    }
}

}  // namespace

std::vector<std::string> pkd_files_in(const std::string& dir, bool recursive) {
    std::vector<std::string> files;
    collect_pkd_files(dir, recursive, files);
    // Sorted once over the full paths, so the order does not depend on how the directories were
    // walked.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace pkdtool
