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

// Marked framing: data up to a lone 0xFE; 0xFC takes the next byte as data, whatever it is.
Frame marked_frame(const pelk::Bytes& file, std::size_t pos) {
    Frame f;
    f.offset = pos;
    for (;;) {
        if (pos >= file.size()) {
            f.complete = false;
            break;
        }
        uint8_t b = file[pos++];
        if (b == 0xFE) break;
        if (b == 0xFC) {
            if (pos >= file.size()) {
                f.complete = false;
                break;
            }
            b = file[pos++];
        }
        f.data.push_back(b);
    }
    f.size = pos - f.offset;
    return f;
}

// Counted framing: header of n bytes (low two bits of the first give n - 1) holding
// L * 4 + (n - 1), L data bytes, trailer of m bytes holding (n + L) * 4 + (m - 1) most
// significant byte first.
Frame counted_frame(const pelk::Bytes& file, std::size_t pos) {
    Frame f;
    f.offset = pos;
    const std::size_t size = file.size();
    f.header_size = (file[pos] & 3) + 1;
    if (pos + f.header_size > size) {
        f.complete = false;
        f.size = size - pos;
        return f;
    }
    uint32_t v = 0;
    for (int i = 0; i < f.header_size; ++i) v |= static_cast<uint32_t>(file[pos + i]) << (8 * i);
    pos += f.header_size;
    const std::size_t length = v >> 2;
    const std::size_t avail = std::min(length, size - pos);
    f.data.assign(file.begin() + static_cast<std::ptrdiff_t>(pos),
                  file.begin() + static_cast<std::ptrdiff_t>(pos + avail));
    pos += avail;
    const uint64_t t = static_cast<uint64_t>(f.header_size) + length;
    const int m = trailer_size(t);
    if (avail < length || pos + m > size) {
        f.complete = false;
        f.size = size - f.offset;
        return f;
    }
    uint32_t found = 0;
    for (int i = 0; i < m; ++i) found = (found << 8) | file[pos + i];
    pos += m;
    f.trailer_expected = static_cast<uint32_t>(t * 4 + static_cast<uint64_t>(m - 1));
    if (found != f.trailer_expected) f.trailer_found = found;
    f.size = pos - f.offset;
    return f;
}

}  // namespace

Framed take_apart(const pelk::Bytes& file) {
    Framed out;
    if (file.empty() || (file[0] != 0xFC && file[0] != 0xFD)) return out;
    out.signature_ok = true;
    out.framing = static_cast<pelk::Framing>(file[0]);
    std::size_t pos = 1;
    while (pos < file.size()) {
        Frame f = out.framing == pelk::Framing::Marked ? marked_frame(file, pos)
                                                       : counted_frame(file, pos);
        f.number = static_cast<int>(out.frames.size()) + 1;
        pos = f.offset + f.size;
        out.frames.push_back(std::move(f));
    }
    return out;
}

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

std::vector<Placed> place(const std::vector<Frame>& frames) {
    using K = pelk::RecordKind;
    std::vector<Placed> out;
    std::size_t next = 0;
    bool ended = false;
    // Places the next frame; false once the file has ended.
    auto take = [&](K kind, int index) -> const Frame* {
        if (ended) return nullptr;
        const Frame* f = next < frames.size() ? &frames[next++] : nullptr;
        out.push_back({kind, index, f});
        if (!f || !f->complete) ended = true;  // nothing follows a record the file cuts off
        return f;
    };
    const Frame* h = take(K::Header, 1);
    if (!h) return out;
    const HeaderCounts c = header_counts(h->data);
    if (c.FMTTYP == 1 && c.NAUX > 0) take(K::Aux1, 1);
    if (c.FMTTYP == 2)
        for (int k = 1; k <= c.NAUX && !ended; ++k) take(K::Aux2, k);
    if (c.NSDIST > 0) take(K::Sdist, 1);
    for (int k = 1; k <= c.NTSET && !ended; ++k) take(K::TimeSet, k);
    for (int i = 1; i <= c.NCHAN && !ended; ++i) {
        const Frame* ch = take(K::Channel, i);
        if (!ch) break;
        if (get_i16(ch->data, 8) != 0) take(K::Data, i);
        if (get_i16(ch->data, 10) != 0) take(K::Flags, i);
    }
    for (int k = 1; k <= c.NINST && !ended; ++k) take(K::Instrument, k);
    if (ended) return out;
    for (int k = 1; next < frames.size(); ++k) out.push_back({K::Comment, k, &frames[next++]});
    return out;
}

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
