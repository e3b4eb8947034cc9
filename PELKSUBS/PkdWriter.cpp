/*
 * Turns a run description into the bytes of a run data file, and takes single fields back out of
 * record bytes. build_records lays each listed record out as plain data, encode_record wraps one
 * record in its framing, and assemble joins the framed records behind the signature byte. Inside a
 * record, a Placer appends one zero-filled layout element and place_fields fills it by walking the
 * layout's binding, so offsets come from the layout tables. Elements must be placed in file order,
 * because each new Placer starts at the current end of the buffer.
 */
#include "PELKSUBS/PkdWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace pelk {

namespace {

// Shifting the value makes the byte order independent of the host: v = 0x0102 with n = 2 appends
// 02, then 01.
void put_le(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A given count wins even when it is 0 or disagrees with the list; the size counts only when none
// was set.
int16_t count_of(const std::optional<int16_t>& given, std::size_t size) {
    return given ? *given : static_cast<int16_t>(size);
}

}  // namespace

void put_i16(Bytes& out, int16_t v) {
    put_le(out, static_cast<uint16_t>(v), 2);
}
void put_i32(Bytes& out, int32_t v) {
    put_le(out, static_cast<uint32_t>(v), 4);
}
void put_real(Bytes& out, float v) {
    put_le(out, std::bit_cast<uint32_t>(v), 4);
}
// The four bytes go out in stored order, with no number made of them, so a carried value keeps its
// exact bits.
void put_val(Bytes& out, const Val4& v) {
    for (std::byte b : v) out.push_back(static_cast<uint8_t>(b));
}
void put_text(Bytes& out, std::string_view text, std::size_t len, char pad) {
    for (std::size_t i = 0; i < len; ++i)
        out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
}
void put_raw(Bytes& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Val4 val4(uint32_t v) {
    return {std::byte(v & 0xFF), std::byte((v >> 8) & 0xFF), std::byte((v >> 16) & 0xFF),
            std::byte((v >> 24) & 0xFF)};
}
Val4 val4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return {std::byte(b0), std::byte(b1), std::byte(b2), std::byte(b3)};
}

Bytes encode_record(Framing framing, std::span<const uint8_t> data, int header_size) {
    namespace fr = recio::framing;
    Bytes out;
    if (framing == Framing::Marked) {
        out.resize(fr::marked_size(data.data(), data.size()));
        fr::encode_marked(data.data(), data.size(), out.data());
        return out;
    }
    // The header size is settled first, because the trailer's size depends on it and the buffer is
    // sized once for header, data and trailer. The data then go where encode_header says its
    // header ended.
    const auto length = static_cast<uint32_t>(data.size());
    const int n = fr::chosen_header_size(length, header_size);
    out.resize(static_cast<std::size_t>(n + fr::trailer_size(n, length)) + data.size());
    uint8_t* p = fr::encode_header(length, n, out.data());
    // The data pointer of an empty span may be null, which memcpy does not accept even for zero
    // bytes.
    if (!data.empty()) std::memcpy(p, data.data(), data.size());
    fr::encode_trailer(n, length, p + data.size());
    return out;
}

namespace {

// One element of a layout (a fixed record part, a pair of a list) appended to a record's
// data, its fields placed at the layout's offsets.
class Placer {
public:
    // Not inlined: where out is known to be empty, g++ 12 at -O3 takes resize's move of its
    // (no) old bytes for a copy past their end (-Warray-bounds).
    template <class Fields>
    [[gnu::noinline]] Placer(Bytes& out, const Fields& fields) : out_(out), base_(out.size()) {
        // base_ was taken before this growth, so it marks the start of the new element. Bytes that
        // no field sets stay 0.
        out.resize(base_ + fields.size, 0);
    }
    // element: the index within a field of several values (INSTW).
    void i16(const layout::Field& f, int16_t v, int element = 0) {
        // INSTW starts at offset 2 with width 2, so its element 3 lands at 2 + 3 * 2 = 8 from the
        // element's start.
        le(f.offset + static_cast<std::size_t>(element) * f.width, static_cast<uint16_t>(v), 2);
    }
    void i32(const layout::Field& f, int32_t v) { le(f.offset, static_cast<uint32_t>(v), 4); }
    void real(const layout::Field& f, float v) { le(f.offset, std::bit_cast<uint32_t>(v), 4); }
    void val(const layout::Field& f, const Val4& v) {
        for (std::size_t i = 0; i < 4; ++i) out_[base_ + f.offset + i] = static_cast<uint8_t>(v[i]);
    }
    void text(const layout::Field& f, std::string_view t) {
        // Writes exactly the field's width: a longer text is cut and cannot run into the next
        // field, a shorter one is filled with blanks.
        for (std::size_t i = 0; i < f.size(); ++i)
            out_[base_ + f.offset + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
    }
    // A field by the type of the description's member.
    void put(const layout::Field& f, int16_t v) { i16(f, v); }
    void put(const layout::Field& f, int32_t v) { i32(f, v); }
    void put(const layout::Field& f, const Val4& v) { val(f, v); }
    void put(const layout::Field& f, const std::string& t) { text(f, t); }
    template <std::size_t N>
    void put(const layout::Field& f, const std::array<int16_t, N>& words) {
        // Stops at the shorter of array and field, so a length mismatch would pass unnoticed here;
        // the static_assert on INSTW guards against that.
        for (std::size_t j = 0; j < N && j < f.count; ++j) i16(f, words[j], static_cast<int>(j));
    }

private:
    // Overwrites bytes the constructor already made room for, where put_le appends.
    void le(std::size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out_[base_ + at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    Bytes& out_;
    // An index and not a pointer, so it stays valid when a later Placer grows the same buffer and
    // the vector reallocates.
    std::size_t base_;
};

// Every field of one element of a layout from s; a count left unset is the size of its list.
template <class Binding, class S>
void place_fields(Placer& p, const Binding& binding, const S& s) {
    // The member's type picks the branch at compile time. Only structs with an optional count need
    // a listed_size overload; for others, such as SdistPair, that call is never instantiated.
    layout::for_each_field(binding, [&](const auto& b) {
        const auto& v = b.get(s);
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::optional<int16_t>>)
            p.put(b.field, count_of(v, listed_size(s, b.field.name)));
        else
            p.put(b.field, v);
    });
}

}  // namespace

// The name is the layout's field name, as place_fields passes it. A new optional count needs a
// line here, or it is written as 0 when unset.
std::size_t listed_size(const RunDescription& d, std::string_view count) {
    if (count == "NAUX") return d.FMTTYP == 1 ? d.aux1.size() : d.aux2.size();
    if (count == "NTSET") return d.timesets.size();
    if (count == "NCHAN") return d.channels.size();
    if (count == "NSDIST") return d.sdist.size();
    if (count == "NINST") return d.instruments.size();
    if (count == "NCOMM") return d.comments.size();
    return 0;
}
std::size_t listed_size(const Channel& c, std::string_view count) {
    if (count == "CHNPT") return c.values.size();
    if (count == "CHNFLG") return c.flags.size();
    return 0;
}
std::size_t listed_size(const Aux2Record& r, std::string_view count) {
    return count == "N" ? r.params.size() : 0;
}

void take_field(const uint8_t* p, const layout::Field&, int16_t& v) {
    v = layout::get_i16(p);
}
void take_field(const uint8_t* p, const layout::Field&, int32_t& v) {
    v = layout::get_i32(p);
}
void take_field(const uint8_t* p, const layout::Field&, std::optional<int16_t>& v) {
    v = layout::get_i16(p);
}
void take_field(const uint8_t* p, const layout::Field& f, Val4& v) {
    // The layout must give this field 4 bytes, the size of Val4. Like the other overloads, it
    // relies on the caller for the bounds; take_fields checks them first.
    std::memcpy(v.data(), p, f.size());
}
void take_field(const uint8_t* p, const layout::Field& f, std::string& t) {
    // Only trailing blanks go: "AB" padded to eight characters comes back as "AB", and a field of
    // nothing but blanks as an empty text. Blanks that ended the original text are lost too.
    std::size_t n = f.size();
    while (n > 0 && p[n - 1] == ' ') --n;
    t.assign(reinterpret_cast<const char*>(p), n);
}

Bytes header_data(const RunDescription& d) {
    Bytes b;
    Placer p(b, layout::HEADER);
    place_fields(p, layout::HEADER_FIELDS, d);
    return b;
}
Bytes channel_data(const Channel& c) {
    Bytes b;
    Placer p(b, layout::CHANNEL);
    place_fields(p, layout::CHANNEL_FIELDS, c);
    return b;
}

Bytes comment_data(const Comment& c) {
    using layout::COMMENT;
    Bytes b;
    // The fixed part has to be placed before put_text appends the text behind it. With CMTLEN
    // unset, the text "ABC" gives 6 bytes: the code, 3 and 0 for the length, then the letters.
    Placer p(b, COMMENT);
    p.text(COMMENT["CMTC"], std::string_view(&c.CMTC, 1));
    p.i16(COMMENT["CMTLEN"], count_of(c.CMTLEN, c.text.size()));
    put_text(b, c.text, c.text.size());
    return b;
}

static_assert(layout::INSTRUMENT["INSTW"].count == std::tuple_size_v<decltype(Instrument::INSTW)>);

// The records the description lists, in the order of the record sequence; the header's
// counts are written as given, so they may promise other records than these.
std::vector<Record> build_records(const RunDescription& d) {
    using namespace layout;
    std::vector<Record> out;
    out.push_back({RecordKind::Header, 1, header_data(d)});
    // The list alone decides here, not FMTTYP, and all pairs share one record.
    if (!d.aux1.empty()) {
        Bytes b;
        for (const Aux1Pair& a : d.aux1) {
            Placer p(b, AUX1_PAIR);
            place_fields(p, AUX1_PAIR_FIELDS, a);
        }
        out.push_back({RecordKind::Aux1, 1, std::move(b)});
    }
    int k = 0;
    for (const Aux2Record& r : d.aux2) {
        Bytes b;
        // The fixed part comes first, then one triple per parameter in the same buffer: two
        // parameters give 4 + 2 * 8 = 20 bytes.
        Placer head(b, AUX2);
        place_fields(head, AUX2_FIELDS, r);
        for (const AuxParam& a : r.params) {
            Placer p(b, AUX2_TRIPLE);
            place_fields(p, AUX2_TRIPLE_FIELDS, a);
        }
        out.push_back({RecordKind::Aux2, ++k, std::move(b)});
    }
    if (!d.sdist.empty()) {
        Bytes b;
        for (const SdistPair& s : d.sdist) {
            Placer p(b, SDIST_PAIR);
            place_fields(p, SDIST_PAIR_FIELDS, s);
        }
        out.push_back({RecordKind::Sdist, 1, std::move(b)});
    }
    k = 0;
    for (const TimeSet& t : d.timesets) {
        Bytes b;
        Placer(b, TIMESET).i16(TIMESET["M"], count_of(t.M, t.times.size()));
        for (int32_t v : t.times) Placer(b, TIME).i32(TIME["TSTIME"], v);
        out.push_back({RecordKind::TimeSet, ++k, std::move(b)});
    }
    k = 0;
    for (const Channel& c : d.channels) {
        // Raised once per channel, so that its channel, data and flag records carry the same
        // index.
        ++k;
        out.push_back({RecordKind::Channel, k, channel_data(c)});
        // The count decides, not the list, as in Sequence::go: CHNPT set to 5 with no values still
        // writes an empty data record, and CHNPT set to 0 drops the values. Flags follow the same
        // rule.
        if (count_of(c.CHNPT, c.values.size()) != 0) {
            Bytes b;
            for (float v : c.values) Placer(b, VALUE).real(VALUE["CHVAL"], v);
            out.push_back({RecordKind::Data, k, std::move(b)});
        }
        if (count_of(c.CHNFLG, c.flags.size()) != 0) {
            Bytes b;
            for (const FlagPair& f : c.flags) {
                Placer p(b, FLAG_PAIR);
                place_fields(p, FLAG_PAIR_FIELDS, f);
            }
            out.push_back({RecordKind::Flags, k, std::move(b)});
        }
    }
    k = 0;
    for (const Instrument& in : d.instruments) {
        Bytes b;
        Placer p(b, INSTRUMENT);
        place_fields(p, INSTRUMENT_FIELDS, in);
        out.push_back({RecordKind::Instrument, ++k, std::move(b)});
    }
    k = 0;
    for (const Comment& c : d.comments) out.push_back({RecordKind::Comment, ++k, comment_data(c)});
    return out;
}

// The pointer refers into the vector, so adding or removing records can invalidate it.
Record* find_record(std::vector<Record>& records, RecordKind kind, int index) {
    for (Record& r : records)
        if (r.kind == kind && r.index == index) return &r;
    return nullptr;
}

Bytes assemble(std::span<const Record> records, const WriteOptions& options) {
    Bytes out;
    // The signature is the framing's own enum value and stands outside any record; an empty list
    // yields just this byte.
    out.push_back(static_cast<uint8_t>(options.framing));
    for (const Record& r : records)
        put_raw(out, encode_record(options.framing, r.data, options.header_size));
    return out;
}

Bytes write_pkd(const RunDescription& run, const WriteOptions& options) {
    return assemble(build_records(run), options);
}

}  // namespace pelk
