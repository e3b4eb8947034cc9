// The records of a run data file, described once: each record kind's fields as rows (name,
// type, count, offset), and the record sequence that a header promises. The reader
// (RDPKD), the writer (PkdWriter) and the tools that check, show and explain files take
// offsets, sizes and the order of records from here.
//
// All numbers are little-endian; texts are exactly their width. A record kind with a list
// (TIMESET times, data values, flag pairs, ...) has a fixed part followed by elements of
// the list's layout, one after the other.
//
// Beside a record kind's rows stands its binding: for each field, where its value lives. A
// field's value lives in a member of the field's own name, in the run record (RUNHDR.RUNNUM;
// CHANTAB.CHW01, the column of channel values; INSTTAB.INSTW) and in a run description
// (PkdWriter.h). The reader, the writer, the JSON description and the dump walk the same
// rows, so that a new field is a row here, a row in its binding and a member of each.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

namespace pelk {

enum class RecordKind : uint8_t {
    Header,
    Aux1,
    Aux2,
    Sdist,
    TimeSet,
    Channel,
    Data,
    Flags,
    Instrument,
    Comment
};

namespace layout {

enum class Type : uint8_t { I16, I32, Real, Val4, Text };

struct Field {
    std::string_view name;
    Type type;
    uint16_t width;  // bytes of one element: 2, 4, or the text's length
    uint16_t count;  // elements (INSTW: 6), else 1
    uint16_t offset;
    constexpr uint16_t size() const { return static_cast<uint16_t>(width * count); }
    constexpr uint16_t end() const { return static_cast<uint16_t>(offset + size()); }
};

struct Row {
    std::string_view name;
    Type type;
    uint16_t width = 0;  // texts only: the length
    uint16_t count = 1;
};

template <std::size_t N>
struct Fields {
    std::array<Field, N> rows;
    uint16_t size;  // bytes of the fixed part

    // The row of that name; a name that is not there does not compile.
    consteval const Field& operator[](std::string_view name) const {
        for (const Field& f : rows)
            if (f.name == name) return f;
        throw "no field of that name";
    }
    constexpr auto begin() const { return rows.begin(); }
    constexpr auto end() const { return rows.end(); }
};

constexpr uint16_t type_width(Type t, uint16_t text_width) {
    switch (t) {
        case Type::I16:
            return 2;
        case Type::Text:
            return text_width;
        default:
            return 4;
    }
}

// Offsets follow from the rows' order and widths.
template <std::size_t N>
consteval Fields<N> lay_out(const Row (&rows)[N]) {
    Fields<N> out{};
    uint16_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Row& r = rows[i];
        out.rows[i] = {r.name, r.type, type_width(r.type, r.width), r.count, at};
        at = out.rows[i].end();
    }
    out.size = at;
    return out;
}

// A binding row as written: a field's name and the accessor of its place, get(s) -> the
// member of that name in s (in the run record often a table, whose entry the caller indexes).
template <class Get>
struct At {
    std::string_view name;
    Get get;
};
template <class Get>
constexpr At<Get> at(std::string_view name, Get get) {
    return {name, get};
}
// clang-format off
#define PELK_AT(NAME) ::pelk::layout::at(#NAME, [](auto& s) -> auto& { return s.NAME; })
// clang-format on

// A binding row with its field.
template <class Get>
struct Bound {
    Field field;
    Get get;
};

// The binding of a layout: each row with the layout's field of its name. A name the layout
// lacks does not compile.
template <std::size_t N, class... Get>
consteval auto bind(const Fields<N>& layout, At<Get>... rows) {
    return std::tuple{Bound<Get>{layout[rows.name], rows.get}...};
}

// visit(row) for each row of a binding, in order.
template <class Binding, class Visit>
constexpr void for_each_field(const Binding& binding, Visit&& visit) {
    std::apply([&](const auto&... row) { (visit(row), ...); }, binding);
}

using enum Type;

// Header record. (The run record declares these fields in another order.)
inline constexpr auto HEADER = lay_out({
    {"RUNNUM", I32},     {"FMTTYP", I16}, {"HTXT1", Text, 16}, {"HTXT2", Text, 40},
    {"HTXT3", Text, 16}, {"CLKA", I32},   {"HINT1", I16},      {"CLKB", I32},
    {"HINT2", I16},      {"HINT3", I16},  {"HVAL1", Val4},     {"HVAL2", Val4},
    {"HVAL3", Val4},     {"HVAL4", Val4}, {"HVAL5", Val4},     {"HTXT4", Text, 16},
    {"NAUX", I16},       {"NSIDE", I16},  {"NTSET", I16},      {"NCHAN", I16},
    {"NSDIST", I16},     {"NINST", I16},  {"NCOMM", I16},      {"HINT4", I16},
    {"HVAL6", Val4},     {"HINT5", I16},
});
static_assert(HEADER.size == 150);
inline constexpr auto HEADER_FIELDS = bind(
    HEADER, PELK_AT(RUNNUM), PELK_AT(FMTTYP), PELK_AT(HTXT1), PELK_AT(HTXT2), PELK_AT(HTXT3),
    PELK_AT(CLKA), PELK_AT(HINT1), PELK_AT(CLKB), PELK_AT(HINT2), PELK_AT(HINT3), PELK_AT(HVAL1),
    PELK_AT(HVAL2), PELK_AT(HVAL3), PELK_AT(HVAL4), PELK_AT(HVAL5), PELK_AT(HTXT4), PELK_AT(NAUX),
    PELK_AT(NSIDE), PELK_AT(NTSET), PELK_AT(NCHAN), PELK_AT(NSDIST), PELK_AT(NINST), PELK_AT(NCOMM),
    PELK_AT(HINT4), PELK_AT(HVAL6), PELK_AT(HINT5));

// Format-1 parameter record: NAUX pairs, the name and CHV21 of channels 1..NAUX.
inline constexpr auto AUX1_PAIR = lay_out({{"CHNAME", Text, 8}, {"CHV21", Val4}});
inline constexpr auto AUX1_PAIR_FIELDS = bind(AUX1_PAIR, PELK_AT(CHNAME), PELK_AT(CHV21));

// Format-2 parameter record: channel K, count N, then N triples.
inline constexpr auto AUX2 = lay_out({{"K", I16}, {"N", I16}});
inline constexpr auto AUX2_FIELDS = bind(AUX2, PELK_AT(K), PELK_AT(N));  // description
inline constexpr auto AUX2_TRIPLE = lay_out({{"AUXA", I16}, {"AUXB", I16}, {"AUXV", Val4}});
inline constexpr auto AUX2_TRIPLE_FIELDS =
    bind(AUX2_TRIPLE, PELK_AT(AUXA), PELK_AT(AUXB), PELK_AT(AUXV));

// SDIST record: NSDIST pairs.
inline constexpr auto SDIST_PAIR = lay_out({{"SDA", I16}, {"SDV", Val4}});
inline constexpr auto SDIST_PAIR_FIELDS = bind(SDIST_PAIR, PELK_AT(SDA), PELK_AT(SDV));

// TIMESET record: count M, then M clock values.
inline constexpr auto TIMESET = lay_out({{"M", I16}});
inline constexpr auto TIME = lay_out({{"TSTIME", I32}});

// Channel record.
inline constexpr auto CHANNEL = lay_out({
    {"CHW01", I16},  {"CHINST", I16}, {"CHSIDE", I16},     {"CHTSET", I16}, {"CHNPT", I16},
    {"CHNFLG", I16}, {"CHW07", I16},  {"CHPRI", I16},      {"CHW09", I16},  {"CHW10", I16},
    {"CHW11", I16},  {"CHW12", I16},  {"CHW13", I16},      {"CHUNIT", I16}, {"CHW15", I16},
    {"CHW16", I16},  {"CHW17", I16},  {"CHV18", Val4},     {"CHV19", Val4}, {"CHV20", Val4},
    {"CHV21", Val4}, {"CHV22", Val4}, {"CHNAME", Text, 8},
});
static_assert(CHANNEL.size == 62);
inline constexpr auto CHANNEL_FIELDS =
    bind(CHANNEL, PELK_AT(CHW01), PELK_AT(CHINST), PELK_AT(CHSIDE), PELK_AT(CHTSET), PELK_AT(CHNPT),
         PELK_AT(CHNFLG), PELK_AT(CHW07), PELK_AT(CHPRI), PELK_AT(CHW09), PELK_AT(CHW10),
         PELK_AT(CHW11), PELK_AT(CHW12), PELK_AT(CHW13), PELK_AT(CHUNIT), PELK_AT(CHW15),
         PELK_AT(CHW16), PELK_AT(CHW17), PELK_AT(CHV18), PELK_AT(CHV19), PELK_AT(CHV20),
         PELK_AT(CHV21), PELK_AT(CHV22), PELK_AT(CHNAME));

// Data record: CHNPT values. Flag record: CHNFLG pairs of a point number and a code.
inline constexpr auto VALUE = lay_out({{"CHVAL", Real}});
inline constexpr auto FLAG_PAIR = lay_out({{"point", I16}, {"code", Text, 2}});
// The run record keeps no pairs (a code is placed at its point); a description does.
inline constexpr auto FLAG_PAIR_FIELDS = bind(FLAG_PAIR, PELK_AT(point), PELK_AT(code));

// Instrument record.
inline constexpr auto INSTRUMENT = lay_out({
    {"INSTID", I16},
    {"INSTW", I16, 0, 6},
    {"INSTNM", Text, 8},
    {"INSTDS", Text, 40},
    {"INSTV", Val4},
});
static_assert(INSTRUMENT.size == 66);
inline constexpr auto INSTRUMENT_FIELDS = bind(INSTRUMENT, PELK_AT(INSTID), PELK_AT(INSTW),
                                               PELK_AT(INSTNM), PELK_AT(INSTDS), PELK_AT(INSTV));

// Comment record: the code, the length, then the text up to the end of the record.
inline constexpr auto COMMENT = lay_out({{"CMTC", Text, 1}, {"CMTLEN", I16}});

// ---- fields of record data -------------------------------------------------------------

inline int16_t get_i16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline int32_t get_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// ---- the record sequence ----------------------------------------------------------------

// The header counts that decide which records follow it.
struct Counts {
    int16_t FMTTYP = 0, NAUX = 0, NSIDE = 0, NTSET = 0, NCHAN = 0, NSDIST = 0, NINST = 0;
};

// What a channel record says about the records that follow it.
struct ChannelCounts {
    int16_t CHNPT = 0, CHNFLG = 0;
};

// The record sequence after the signature byte: the header; the parameter records (FMTTYP
// 1: one record when NAUX > 0; FMTTYP 2: NAUX records); one SDIST record when NSDIST > 0;
// NTSET TIMESET records; per channel its channel record, a data record when its CHNPT is
// not 0 and a flag record when its CHNFLG is not 0; NINST instrument records; then comment
// records up to the end of the file. Places are numbered from 1 within their kind (the
// channel number for Channel, Data and Flags).
//
//   Sequence seq;                    // at the header
//   seq.accept(header_bytes);        // its counts decide what follows
//   while (...) { Place p = seq.where(); ...; seq.accept(record_bytes); }
class Sequence {
public:
    struct Place {
        RecordKind kind = RecordKind::Header;
        int index = 1;
    };

    constexpr Place where() const { return at_; }
    // True once every record the header promises has been passed (comments follow).
    constexpr bool promised_done() const { return at_.kind == RecordKind::Comment; }
    constexpr const Counts& counts() const { return c_; }

    // Past the header, with its counts.
    constexpr void header(const Counts& c) {
        c_ = c;
        go(RecordKind::Aux1, 1);
    }
    // Past a channel record, with what it says of the records after it.
    constexpr void channel(const ChannelCounts& ch) {
        ch_ = ch;
        go(RecordKind::Data, at_.index);
    }
    // Past any other record.
    constexpr void next() {
        using K = RecordKind;
        const int i = at_.index;
        switch (at_.kind) {
            case K::Aux1:
                return go(K::Aux2, 1);
            case K::Sdist:
                return go(K::TimeSet, 1);
            case K::Data:
                return go(K::Flags, i);
            case K::Flags:
                return go(K::Channel, i + 1);
            default:
                return go(at_.kind, i + 1);
        }
    }
    // Past the record at where(), given its data bytes (fields the data end before are 0).
    void accept(std::span<const uint8_t> data);

private:
    // The first place at or after (kind, index) that the counts promise a record for.
    constexpr void go(RecordKind kind, int index) {
        using K = RecordKind;
        for (;;) {
            switch (kind) {
                case K::Header:
                case K::Comment:
                    break;
                case K::Aux1:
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
                    if (ch_.CHNPT != 0) break;
                    kind = K::Flags;
                    continue;
                case K::Flags:
                    if (ch_.CHNFLG != 0) break;
                    kind = K::Channel, ++index;
                    continue;
                case K::Instrument:
                    if (index <= c_.NINST) break;
                    kind = K::Comment, index = 1;
                    continue;
            }
            at_ = {kind, index};
            return;
        }
    }

    Place at_;
    Counts c_;
    ChannelCounts ch_;
};

// The counts of a header record and of a channel record from their data bytes; a field
// that the data end before is 0.
Counts header_counts(std::span<const uint8_t> header);
ChannelCounts channel_counts(std::span<const uint8_t> channel);

// The sequence after a header of counts c, for a reader that reads record by record:
// visit(kind, index, channel) is called for each record in turn; for a Channel record the
// visitor sets *channel from the record it read. A visit that returns false ends the walk
// (comments go on until one does).
template <class Visit>
void walk_after_header(const Counts& c, Visit&& visit) {
    Sequence seq;
    seq.header(c);
    for (;;) {
        const Sequence::Place p = seq.where();
        ChannelCounts ch;
        if (!visit(p.kind, p.index, &ch)) return;
        if (p.kind == RecordKind::Channel)
            seq.channel(ch);
        else
            seq.next();
    }
}

}  // namespace layout
}  // namespace pelk
