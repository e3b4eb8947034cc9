/*
 * Compares the names a species list gives with the channel names of a run record and reports where
 * they nearly meet or do not meet at all. near_misses files a channel under the first of three
 * tests it passes, and near_miss_text turns one such result into a sentence. unnamed_channels goes
 * the other way, from the channels to the names. Nothing is kept between calls, and the run is
 * only read.
 */
#include "tools/pkdtool/plotfile/NearMiss.h"

#include <algorithm>

#include "tools/pkdtool/run/ChannelNames.h"

namespace pkdtool {
namespace {

// A name without blanks, tabs and zero bytes, in capitals.
std::string loose(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '\t' && c != '\0') out.push_back(recio::upper(c));
    return out;
}

std::string_view bytes_of(const recio::Text<8>& t) {
    return t.view();
}

}  // namespace

std::vector<NearMiss> near_misses(const pelk::RunRecord& run, const recio::Text<8>& name,
                                  int16_t side) {
    std::vector<NearMiss> out;
    const bool two = run.RUNHDR.NSIDE > 1;
    const std::string key = loose(bytes_of(name));
    const std::string_view n = bytes_of(name);
    // A name of A, B, tab, C gives the key ABC and AB as the part before the tab. Without a tab,
    // or with one in front, that part is empty, and an empty part matches no channel.
    const std::size_t tab = n.find('\t');
    const std::string before =
        tab == std::string_view::npos ? std::string() : loose(n.substr(0, tab));
    const int16_t nchan = std::min(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int16_t c = 1; c <= nchan; ++c) {
        const recio::Text<8>& cn = run.CHANTAB.CHNAME(c);
        // On a run of one side the side asked for does not count, so other_side cannot come up
        // there.
        const bool here = !two || run.CHANTAB.CHSIDE(c) == side;
        const char* how = nullptr;
        if (here && !key.empty() && loose(bytes_of(cn)) == key)
            how = "loose";
        else if (here && !before.empty() && loose(bytes_of(cn)) == before)
            how = "before_tab";
        else if (!here && cn == name)
            how = "other_side";
        if (how) out.push_back({c, std::string(bytes_of(cn)), run.CHANTAB.CHSIDE(c), how});
    }
    return out;
}

std::string near_miss_text(const NearMiss& m) {
    const std::string ch = "the run has " + shown_name(recio::strip_trailing(m.name)) +
                           " (channel " + std::to_string(m.channel) + ")";
    // how is a C string: the view compares its characters, not its address.
    if (std::string_view(m.how) == "before_tab")
        return ch + ": the name before the tab, without regard to letter case and blanks";
    if (std::string_view(m.how) == "other_side")
        return ch + " on side " + std::to_string(m.side) + ": the same name on the other side";
    return ch + ": the same name without regard to letter case, blanks and tabs";
}

bool lost_to_tab(const recio::Text<8>& name) {
    return bytes_of(name).find('\t') != std::string_view::npos;
}

std::vector<int16_t> unnamed_channels(const pelk::RunRecord& run, const spl::Selection& sel) {
    std::vector<int16_t> out;
    const int16_t nchan = std::min(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int16_t c = 1; c <= nchan; ++c) {
        bool named = false;
        for (int k = 1; k <= sel.NNAMES && !named; ++k)
            named = sel.SPNAME(k) == run.CHANTAB.CHNAME(c);
        if (!named) out.push_back(c);
    }
    return out;
}

}  // namespace pkdtool
