/*
 * Cuts a file into frames and works out which record each frame should be. take_apart() picks the
 * framing from the first byte and runs a FrameReader over the rest, which keeps a bounded part of
 * each frame's data with its true length and position. place() then walks the frames with a
 * Sequence, asking where() before it hands over each frame with accept(). That order matters,
 * because the counts in the header and channel records decide which records come next.
 */
#include "tools/pkdtool/Frames.h"

namespace pkdtool {
namespace {

// The size of a counted trailer for T = n + L: the smallest that holds T * 4 + (m - 1).
int trailer_size(uint64_t t) {
    if (t < 0x40) return 1;
    if (t < 0x4000) return 2;
    if (t < 0x400000) return 3;
    return 4;
}

}  // namespace

// False means that no byte could be read, either at the end or on a read error, and f is then
// untouched. A frame that is cut off still returns true, with complete set to false.
bool FrameReader::next(Frame& f) {
    const std::size_t at = in_.offset();
    const int first = in_.get();
    if (first < 0) return false;
    f = Frame{};
    f.number = ++number_;
    f.offset = at;
    if (framing_ == pelk::Framing::Marked)
        marked(f, first);
    else
        counted(f, first);
    // Counts the raw bytes, with escapes, headers and trailers, while length counts data bytes
    // only.
    f.size = in_.offset() - f.offset;
    return true;
}

// Marked framing: data up to a lone 0xFE; 0xFC takes the next byte as data, whatever it is.
void FrameReader::marked(Frame& f, int c) {
    for (;; c = in_.get()) {
        if (c < 0) {
            f.complete = false;
            return;
        }
        if (c == 0xFE) return;
        if (c == 0xFC) {
            c = in_.get();
            if (c < 0) {
                f.complete = false;
                return;
            }
        }
        // Data past RECORD_LIMIT is counted but not stored, so a missing end mark cannot make
        // memory grow without bound.
        if (f.data.size() < RECORD_LIMIT) f.data.push_back(static_cast<uint8_t>(c));
        ++f.length;
    }
}

// Counted framing: header of n bytes (low two bits of the first give n - 1) holding
// L * 4 + (n - 1), L data bytes, trailer of m bytes holding (n + L) * 4 + (m - 1) most
// significant byte first.
void FrameReader::counted(Frame& f, int first) {
    f.header_size = (first & 3) + 1;
    uint32_t v = static_cast<uint32_t>(first);
    for (int i = 1; i < f.header_size; ++i) {
        const int c = in_.get();
        if (c < 0) {
            f.complete = false;
            return;
        }
        v |= static_cast<uint32_t>(c) << (8 * i);
    }
    const std::size_t length = v >> 2;
    // The header can claim close to 2^30 bytes, so only the first RECORD_LIMIT are kept and the
    // rest is passed over to reach the trailer.
    const std::size_t kept = std::min(length, RECORD_LIMIT);
    std::size_t got = in_.read(f.data, kept);
    if (got == kept && length > kept) got += in_.skip(length - kept);
    f.length = got;
    if (got < length) {
        f.complete = false;
        return;
    }
    const uint64_t t = static_cast<uint64_t>(f.header_size) + length;
    const int m = trailer_size(t);
    uint32_t found = 0;
    for (int i = 0; i < m; ++i) {
        const int c = in_.get();
        if (c < 0) {
            f.complete = false;
            return;
        }
        found = (found << 8) | static_cast<uint32_t>(c);
    }
    f.trailer_expected = static_cast<uint32_t>(t * 4 + static_cast<uint64_t>(m - 1));
    // A wrong trailer is noted but does not end the reading: the frame counts as complete, and the
    // next one starts right after it.
    if (found != f.trailer_expected) f.trailer_found = found;
}

// Keeps up to max_frames + 1 frames, so a result longer than max_frames tells the caller that the
// limit was passed.
Framed take_apart(const pelk::Bytes& file, std::size_t max_frames) {
    Framed out;
    if (file.empty() || (file[0] != 0xFC && file[0] != 0xFD)) return out;
    out.signature_ok = true;
    out.framing = static_cast<pelk::Framing>(file[0]);
    Input in;
    in.open_memory(file);
    // Passes over the signature byte through the Input, so offsets count from the start of the
    // file and the first frame is at offset 1.
    in.get();
    FrameReader r(in, out.framing);
    for (Frame f; out.frames.size() <= max_frames && r.next(f);) out.frames.push_back(std::move(f));
    return out;
}

// Low byte first, and signed: FF FF gives -1. A field that does not fit wholly inside d reads as
// 0, so short records need no check by the caller.
int16_t get_i16(const pelk::Bytes& d, std::size_t off) {
    if (off + 2 > d.size()) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(d[off] | (d[off + 1] << 8)));
}

int32_t get_i32(const pelk::Bytes& d, std::size_t off) {
    if (off + 4 > d.size()) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(d[off + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Bytes past the end of d stay zero, so a value that is cut off keeps the bytes it has.
pelk::Val4 get_val(const pelk::Bytes& d, std::size_t off) {
    pelk::Val4 v{};
    for (std::size_t i = 0; i < 4 && off + i < d.size(); ++i) v[i] = std::byte(d[off + i]);
    return v;
}

std::string get_text(const pelk::Bytes& d, std::size_t off, std::size_t len) {
    std::string s;
    for (std::size_t i = off; i < off + len && i < d.size(); ++i)
        s.push_back(static_cast<char>(d[i]));
    return s;
}

// A header too short for a count gives 0 for it, and Sequence then expects no such records.
HeaderCounts header_counts(const pelk::Bytes& h) {
    HeaderCounts c;
    c.FMTTYP = get_i16(h, 4);
    c.NAUX = get_i16(h, 128);
    c.NSIDE = get_i16(h, 130);
    c.NTSET = get_i16(h, 132);
    c.NCHAN = get_i16(h, 134);
    c.NSDIST = get_i16(h, 136);
    c.NINST = get_i16(h, 138);
    return c;
}

// Inside the switch, break accepts the place and continue tries the next one. The walk ends
// because Comment accepts any index. A zero or negative count skips its kind.
void Sequence::go(pelk::RecordKind kind, int index) {
    using K = pelk::RecordKind;
    // The first place at or after (kind, index) that the counts promise a record for.
    for (;;) {
        switch (kind) {
            case K::Header:
                break;
            case K::Aux1:
                // A format-1 file has one such record however large NAUX is, while format 2 has
                // NAUX records of its own kind.
                if (c_.FMTTYP == 1 && c_.NAUX > 0 && index == 1) break;
                kind = K::Aux2, index = 1;
                continue;
            case K::Aux2:
                if (c_.FMTTYP == 2 && index <= c_.NAUX) break;
                kind = K::Sdist, index = 1;
                continue;
            case K::Sdist:
                if (c_.NSDIST > 0 && index == 1) break;
                kind = K::TimeSet, index = 1;
                continue;
            case K::TimeSet:
                if (index <= c_.NTSET) break;
                kind = K::Channel, index = 1;
                continue;
            case K::Channel:
                if (index <= c_.NCHAN) break;
                kind = K::Instrument, index = 1;
                continue;
            case K::Data:
                // The index is kept from here to Flags because it is the channel number. With
                // NCHAN = 2 and both npt_ and nflg_ zero, channel 1 is followed directly by
                // channel 2.
                if (npt_ != 0) break;
                kind = K::Flags;
                continue;
            case K::Flags:
                if (nflg_ != 0) break;
                kind = K::Channel, ++index;
                continue;
            case K::Instrument:
                if (index <= c_.NINST) break;
                kind = K::Comment, index = 1;
                continue;
            case K::Comment:
                break;
        }
        at_ = {kind, index};
        return;
    }
}

void Sequence::accept(const Frame& f) {
    using K = pelk::RecordKind;
    const int i = at_.index;
    switch (at_.kind) {
        case K::Header:
            c_ = header_counts(f.data);
            return go(K::Aux1, 1);
        case K::Aux1:
            return go(K::Aux2, 1);
        case K::Aux2:
            return go(K::Aux2, i + 1);
        case K::Sdist:
            return go(K::TimeSet, 1);
        case K::TimeSet:
            return go(K::TimeSet, i + 1);
        case K::Channel:
            // These belong to the current channel and must be set before go(), which reads them to
            // decide whether data and flag records follow.
            npt_ = get_i16(f.data, 8);
            nflg_ = get_i16(f.data, 10);
            return go(K::Data, i);
        case K::Data:
            return go(K::Flags, i);
        case K::Flags:
            return go(K::Channel, i + 1);
        case K::Instrument:
            return go(K::Instrument, i + 1);
        case K::Comment:
            return go(K::Comment, i + 1);
    }
}

// The entries point into frames, so that vector must outlive the result and stay unchanged.
std::vector<Placed> place(const std::vector<Frame>& frames) {
    std::vector<Placed> out;
    Sequence seq;
    for (const Frame& f : frames) {
        out.push_back({seq.where().kind, seq.where().index, &f});
        if (!f.complete) return out;  // nothing follows a record the file cuts off
        seq.accept(f);
    }
    // A last entry with a null frame names the first promised record that the file ends without.
    if (!seq.promised_done()) out.push_back({seq.where().kind, seq.where().index, nullptr});
    return out;
}

// Records that occur once carry no number, and data and flag records are named by their channel.
std::string kind_name(pelk::RecordKind kind, int index) {
    using K = pelk::RecordKind;
    const std::string i = std::to_string(index);
    switch (kind) {
        case K::Header:
            return "header record";
        case K::Aux1:
            return "format-1 parameter record";
        case K::Aux2:
            return "parameter record " + i;
        case K::Sdist:
            return "SDIST record";
        case K::TimeSet:
            return "TIMESET record " + i;
        case K::Channel:
            return "channel record " + i;
        case K::Data:
            return "data record of channel " + i;
        case K::Flags:
            return "flag record of channel " + i;
        case K::Instrument:
            return "instrument record " + i;
        case K::Comment:
            return "comment record " + i;
    }
    return "record";
}

}  // namespace pkdtool
