// The records of a run data file, described once: each record kind's fields as rows (name,
// type, count, offset), and the record sequence that a header promises. The reader
// (RDPKD), the writer (PkdWriter) and the tools that check, show and explain files take
// offsets, sizes and the order of records from here.
//
// All numbers are little-endian; texts are exactly their width. A record kind with a list
// (TIMESET times, data values, flag pairs, ...) has a fixed part followed by elements of
// the list's layout, one after the other.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Format-1 parameter record: NAUX pairs, the name and CHV21 of channels 1..NAUX.
inline constexpr auto AUX1_PAIR = lay_out({{"CHNAME", Text, 8}, {"CHV21", Val4}});

// Format-2 parameter record: channel K, count N, then N triples.
inline constexpr auto AUX2 = lay_out({{"K", I16}, {"N", I16}});
inline constexpr auto AUX2_TRIPLE = lay_out({{"AUXA", I16}, {"AUXB", I16}, {"AUXV", Val4}});

// SDIST record: NSDIST pairs.
inline constexpr auto SDIST_PAIR = lay_out({{"SDA", I16}, {"SDV", Val4}});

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

// Data record: CHNPT values. Flag record: CHNFLG pairs of a point number and a code.
inline constexpr auto VALUE = lay_out({{"CHVAL", Real}});
inline constexpr auto FLAG_PAIR = lay_out({{"point", I16}, {"code", Text, 2}});

// Instrument record.
inline constexpr auto INSTRUMENT = lay_out({
    {"INSTID", I16},
    {"INSTW", I16, 0, 6},
    {"INSTNM", Text, 8},
    {"INSTDS", Text, 40},
    {"INSTV", Val4},
});
static_assert(INSTRUMENT.size == 66);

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
// records up to the end of the file.
//
// visit(kind, index, channel) is called for each record in turn, index counting from 1
// within its kind (the channel number for Channel, Data and Flags). For a Channel record
// the visitor sets *channel from the record it read, which decides the records after it.
// A visit that returns false ends the walk (comments go on until one does). The header is
// not visited: the walk starts from its counts.
template <class Visit>
void walk_after_header(const Counts& c, Visit&& visit) {
    ChannelCounts none;
    if (c.FMTTYP == 1 && c.NAUX > 0 && !visit(RecordKind::Aux1, 1, &none)) return;
    if (c.FMTTYP == 2)
        for (int k = 1; k <= c.NAUX; ++k)
            if (!visit(RecordKind::Aux2, k, &none)) return;
    if (c.NSDIST > 0 && !visit(RecordKind::Sdist, 1, &none)) return;
    for (int k = 1; k <= c.NTSET; ++k)
        if (!visit(RecordKind::TimeSet, k, &none)) return;
    for (int i = 1; i <= c.NCHAN; ++i) {
        ChannelCounts ch;
        if (!visit(RecordKind::Channel, i, &ch)) return;
        if (ch.CHNPT != 0 && !visit(RecordKind::Data, i, &none)) return;
        if (ch.CHNFLG != 0 && !visit(RecordKind::Flags, i, &none)) return;
    }
    for (int k = 1; k <= c.NINST; ++k)
        if (!visit(RecordKind::Instrument, k, &none)) return;
    for (int k = 1;; ++k)
        if (!visit(RecordKind::Comment, k, &none)) return;
}

}  // namespace layout
}  // namespace pelk
