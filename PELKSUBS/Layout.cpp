/*
 * Reads the few counts that steer the record sequence from raw record bytes and moves a Sequence
 * past the record it stands at.
 */
#include "PELKSUBS/Layout.h"

namespace pelk::layout {
namespace {

// A field must lie wholly inside data. CHNPT ends at byte 10, so a 9-byte channel record yields 0
// and no data record is expected after it.
int16_t field_i16(std::span<const uint8_t> data, const Field& f) {
    return f.end() <= data.size() ? get_i16(data.data() + f.offset) : int16_t{0};
}

}  // namespace

Counts header_counts(std::span<const uint8_t> h) {
    return {field_i16(h, HEADER["FMTTYP"]), field_i16(h, HEADER["NAUX"]),
            field_i16(h, HEADER["NSIDE"]),  field_i16(h, HEADER["NTSET"]),
            field_i16(h, HEADER["NCHAN"]),  field_i16(h, HEADER["NSDIST"]),
            field_i16(h, HEADER["NINST"])};
}

ChannelCounts channel_counts(std::span<const uint8_t> c) {
    return {field_i16(c, CHANNEL["CHNPT"]), field_i16(c, CHANNEL["CHNFLG"])};
}

void Sequence::accept(std::span<const uint8_t> data) {
    switch (at_.kind) {
        case RecordKind::Header:
            return header(header_counts(data));
        case RecordKind::Channel:
            return channel(channel_counts(data));
        default:
            return next();
    }
}

}  // namespace pelk::layout
