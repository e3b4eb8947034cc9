#include "spl/ChannelIndex.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace spl {

uint64_t ChannelIndex::key(const recio::Text<8>& name) {
    static_assert(sizeof(uint64_t) == recio::Text<8>::size());
    uint64_t k;
    std::memcpy(&k, name.data(), sizeof k);
    return k;
}

int ChannelIndex::slot_of(uint64_t name, int16_t side) {
    // Multiplicative hashing: the top bits of the product depend on every bit of the key.
    const uint64_t k = name ^ static_cast<uint16_t>(side);
    return static_cast<int>((k * 0x9E3779B97F4A7C15u) >> (64 - SLOT_BITS));
}

void ChannelIndex::build(const pelk::RunRecord& run) {
    two_sided_ = run.RUNHDR.NSIDE > 1;
    ngroups_ = 0;
    std::fill(std::begin(slots_), std::end(slots_), uint8_t{0});
    const int nchan = std::min<int>(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int16_t c = 1; c <= nchan; ++c) {
        const uint64_t name = key(run.CHANTAB.CHNAME(c));
        const int16_t side = two_sided_ ? run.CHANTAB.CHSIDE(c) : int16_t{0};
        const int16_t P = run.CHANTAB.CHPRI(c);
        next_[c] = 0;
        int i = slot_of(name, side);
        for (; slots_[i] != 0; i = (i + 1) % NSLOT) {
            const Group& g = groups_[slots_[i] - 1];
            if (g.name == name && g.side == side) break;
        }
        if (slots_[i] == 0) {
            groups_[ngroups_++] = {.name = name,
                                   .side = side,
                                   .ncand = 1,
                                   .first = c,
                                   .last = c,
                                   .B = c,
                                   .R = 0,
                                   .PB = P,
                                   .PR = 0};
            slots_[i] = static_cast<uint8_t>(ngroups_);
            continue;
        }
        Group& g = groups_[slots_[i] - 1];
        next_[g.last] = c;
        g.last = c;
        ++g.ncand;
        // A lower priority takes over and the old best becomes the runner-up; otherwise the
        // best stays (the one met first, of equal priorities) and this channel is the
        // runner-up. So the runner-up is the candidate met last that did not become best, or
        // the best it displaced.
        if (P < g.PB) {
            g.R = g.B;
            g.PR = g.PB;
            g.B = c;
            g.PB = P;
        } else {
            g.R = c;
            g.PR = P;
        }
    }
}

const ChannelIndex::Group* ChannelIndex::find(const recio::Text<8>& name, int16_t s) const {
    const uint64_t k = key(name);
    const int16_t side = two_sided_ ? s : int16_t{0};
    for (int i = slot_of(k, side); slots_[i] != 0; i = (i + 1) % NSLOT) {
        const Group& g = groups_[slots_[i] - 1];
        if (g.name == k && g.side == side) return &g;
    }
    return nullptr;
}

}  // namespace spl
