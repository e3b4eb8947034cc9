/*
 * Splits a run data file into its records and names the role of each. FrameReader pulls one record
 * at a time from an Input and undoes its framing; take_apart runs it over a file held in memory,
 * and place walks the frames beside a Sequence to say what each should be. Damage is recorded
 * rather than refused: a cut record has complete set to false, and a wrong trailer is kept in its
 * frame.
 */
#include "tools/pkdtool/run/RecordScanner.h"

#include "recio/Framing.h"

namespace pkdtool {

namespace fr = recio::framing;

bool FrameReader::next(Frame& f) {
    // The offset is taken before the first byte is read, so that size below covers escapes, header
    // and trailer as well as data.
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
    f.size = in_.offset() - f.offset;
    return true;
}

// Marked framing: data up to a lone end byte; an escape takes the next byte as data,
// whatever it is. The bytes between escapes and the end are taken from the input's buffer
// a run at a time.
void FrameReader::marked(Frame& f, int c) {
    const auto keep = [&](const uint8_t* p, std::size_t n) {
        // Once data is full, room is 0 and nothing more is stored, while length goes on counting.
        const std::size_t room = RECORD_LIMIT - std::min(f.data.size(), RECORD_LIMIT);
        f.data.insert(f.data.end(), p, p + std::min(n, room));
        f.length += n;
    };
    for (;;) {
        if (c == fr::MARK_END) return;
        // The escape is dropped and the byte after it goes to keep untested, so an escaped end
        // byte is stored as data.
        if (c == fr::MARK_ESCAPE) c = in_.get();
        if (c < 0) {
            f.complete = false;
            return;
        }
        const uint8_t b = static_cast<uint8_t>(c);
        keep(&b, 1);
        for (;;) {
            const std::span<const uint8_t> ahead = in_.buffered();
            if (ahead.empty()) {
                f.complete = false;
                return;
            }
            const std::size_t k = fr::plain_run(ahead.data(), ahead.size());
            keep(ahead.data(), k);
            in_.consume(k);
            // A shorter run means that the next byte is one plain_run stops at; otherwise the
            // whole buffer was plain and the loop looks for more.
            if (k < ahead.size()) break;
        }
        c = in_.get();  // an end byte or an escape
    }
}

// Counted framing: header, data, and the trailer compared with what the header promises.
void FrameReader::counted(Frame& f, int first) {
    uint8_t header[4] = {static_cast<uint8_t>(first)};
    f.header_size = fr::header_size(header[0]);
    for (int i = 1; i < f.header_size; ++i) {
        const int c = in_.get();
        if (c < 0) {
            f.complete = false;
            return;
        }
        header[i] = static_cast<uint8_t>(c);
    }
    const std::size_t length = fr::header_length(header, f.header_size);
    const std::size_t kept = std::min(length, RECORD_LIMIT);
    std::size_t got = in_.read(f.data, kept);
    // A header that promises 1500000 bytes has 1048576 stored and 451424 skipped. After a short
    // read nothing is skipped, as the input has already ended.
    if (got == kept && length > kept) got += in_.skip(length - kept);
    f.length = got;
    if (got < length) {
        f.complete = false;
        return;
    }
    const int m = fr::trailer_size(f.header_size, length);
    uint8_t trailer[4];
    for (int i = 0; i < m; ++i) {
        const int c = in_.get();
        if (c < 0) {
            f.complete = false;
            return;
        }
        trailer[i] = static_cast<uint8_t>(c);
    }
    const uint32_t found = fr::decode_trailer(trailer, m);
    f.trailer_expected = fr::trailer_value(f.header_size, length);
    // trailer_found is set only on a mismatch, so its presence is the mark of a wrong trailer.
    if (found != f.trailer_expected) f.trailer_found = found;
}

Framed take_apart(const pelk::Bytes& file, std::size_t max_frames) {
    Framed out;
    if (file.empty() || !fr::is_signature(file[0])) return out;
    out.signature_ok = true;
    out.framing = static_cast<pelk::Framing>(file[0]);
    Input in;
    in.open_memory(file);
    // Steps past the signature byte, which FrameReader expects to be gone; the first record is
    // then at offset 1.
    in.get();
    FrameReader r(in, out.framing);
    for (Frame f; out.frames.size() <= max_frames && r.next(f);) out.frames.push_back(std::move(f));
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
    // A field cut partway keeps the bytes that are there and has zeros for the rest, where the
    // integer readers give 0 for the whole field.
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

std::vector<Placed> place(const std::vector<Frame>& frames) {
    std::vector<Placed> out;
    Sequence seq;
    for (const Frame& f : frames) {
        // Each Placed points into frames, so that vector must outlive the result and must not
        // reallocate. The place is read before accept moves the sequence on.
        out.push_back({seq.where().kind, seq.where().index, &f});
        if (!f.complete) return out;  // nothing follows a record the file cuts off
        seq.accept(f.data);
    }
    // A file that ends too early gets a single last place without a frame, for the first missing
    // record only.
    if (!seq.promised_done()) out.push_back({seq.where().kind, seq.where().index, nullptr});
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
