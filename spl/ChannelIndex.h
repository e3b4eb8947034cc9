// The channels of a run grouped by name and side, built once after the run is read, so that
// the selection looks a species up instead of comparing it with every channel.
//
// A group holds the channels whose names are equal in all 8 characters and, on a two-sided
// run, whose side is the same (on a run with at most one side the side is not looked at), in
// channel order, together with the outcome of the priority choice over them. The index lives
// in fixed-capacity tables: building it allocates nothing.
#pragma once

#include <cstdint>

#include "PELKSUBS/RunRecord.h"
#include "recio/Text.h"

namespace spl {

class ChannelIndex {
public:
    struct Group {
        uint64_t name;  // the 8 name characters as one word
        int16_t side;   // 0 on a run with at most one side
        int16_t ncand;  // the candidates in channel order: first, then next(c) onwards
        int16_t first;  // up to last
        int16_t last;
        int16_t B, R;    // best channel and runner-up, 0 = none
        int16_t PB, PR;  // their priorities
        // A tie at priority 1 or 2 leaves the species out.
        bool ambiguous() const { return R != 0 && PR == PB && PB <= 2; }
    };

    // Groups channels 1 to NCHAN (at most MAXC) of the run.
    void build(const pelk::RunRecord& run);
    // The candidates of a species name on side s; nullptr when there are none.
    const Group* find(const recio::Text<8>& name, int16_t s) const;
    // The candidate after channel c of its group, 0 after the last.
    int16_t next(int16_t c) const { return next_[c]; }

private:
    // Open addressing over a table at least three times the number of groups, so that a
    // look-up mostly probes one slot.
    static constexpr int SLOT_BITS = 8;
    static constexpr int NSLOT = 1 << SLOT_BITS;
    static_assert(NSLOT >= 3 * pelk::MAXC);

    static uint64_t key(const recio::Text<8>& name);
    static int slot_of(uint64_t name, int16_t side);

    bool two_sided_ = false;
    int16_t ngroups_ = 0;
    Group groups_[pelk::MAXC];
    int16_t next_[pelk::MAXC + 1];  // by channel number
    uint8_t slots_[NSLOT];          // group number + 1, 0 = empty
};

}  // namespace spl
