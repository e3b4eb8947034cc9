// The run record: the in-memory image of one run data file, a set of fixed-capacity tables
// indexed as the rules index them (1-based; the instrument table 0..20). RDPKD is its only
// writer; the driver owns one RunRecord in static storage and the later phases only read it.
//
// Start state: every byte zero, text fields included (a Text<N> on its own starts as blanks,
// so the text tables here are given a zero start explicitly). A static RunRecord is
// constant-initialised to that state; reset() restores it for in-process tests.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "recio/Table.h"
#include "recio/Text.h"

namespace pelk {

// Capacities of the run record; the limit messages of RDPKD name them.
constexpr int16_t MAXC = 80;     // channels
constexpr int16_t MAXT = 40;     // time sets
constexpr int16_t MAXN = 400;    // times per time set, values per channel
constexpr int16_t MAXAUX = 10;   // auxiliary modeling parameters per channel
constexpr int16_t MAXFLG = 100;  // flag pairs per channel
constexpr int16_t MAXSD = 45;    // SDIST pairs
constexpr int16_t MAXINST = 20;  // instruments (the table runs from 0)
constexpr int16_t MAXCMT = 80;   // characters of comment text

// The value of a channel that was not measured at a point, compared bit for bit.
constexpr float MISSING = 9.9999E9f;
constexpr bool is_missing(float v) {
    return std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(MISSING);
}

// A carried 4-byte value: four bytes as they stand in the file, of no fixed type.
using Val4 = std::array<std::byte, 4>;

// (J, I) with J = 1..N1 varying fastest and I = Lo2..Hi2: the instrument words INSTW(J, I).
template <class T, int N1, int Lo2, int Hi2>
struct Table2From {
    static_assert(Hi2 >= Lo2);
    std::array<T, static_cast<std::size_t>(N1) * (Hi2 - Lo2 + 1)> v{};

    constexpr T& operator()(int j, int i) {
        assert(j >= 1 && j <= N1 && i >= Lo2 && i <= Hi2);
        return v[static_cast<std::size_t>(i - Lo2) * N1 + static_cast<std::size_t>(j - 1)];
    }
    constexpr const T& operator()(int j, int i) const {
        assert(j >= 1 && j <= N1 && i >= Lo2 && i <= Hi2);
        return v[static_cast<std::size_t>(i - Lo2) * N1 + static_cast<std::size_t>(j - 1)];
    }
    // Address of column i (entries (1..N1, i) are consecutive).
    constexpr T* column(int i) { return &(*this)(1, i); }
};

namespace detail {

template <std::size_t N>
inline constexpr std::array<char, N> kZeroChars{};

// A text of N zero bytes: the run record's start state for text fields.
template <std::size_t N>
constexpr recio::Text<N> zero_text() {
    return recio::Text<N>(std::string_view(kZeroChars<N>.data(), N));
}

// A table (one- or two-index) of texts, every entry zero bytes.
template <class Tab>
constexpr Tab zero_texts() {
    Tab t{};
    using Elem = typename decltype(t.v)::value_type;
    for (auto& e : t.v) e = zero_text<Elem::capacity>();
    return t;
}
// The zero table as a constant: a record built at run time copies it rather than filling
// each of its entries.
template <class Tab>
inline constexpr Tab kZeroTexts = zero_texts<Tab>();

}  // namespace detail

template <std::size_t N, int Lo, int Hi>
using TextTable = recio::Table<recio::Text<N>, Lo, Hi>;

struct RunRecord {
    // A record on the heap reuses the storage of the last one deleted: the process that
    // reads one run after another (a fuzz target, a command called in a loop) allocates its
    // 272 KB once and finds it in the cache.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    // Run header, fields in their declared order (the file order differs; RDPKD maps).
    struct RunHeader {
        int32_t RUNNUM = 0;
        int16_t FMTTYP = 0;
        recio::Text<16> HTXT1 = detail::zero_text<16>();
        recio::Text<40> HTXT2 = detail::zero_text<40>();
        recio::Text<16> HTXT3 = detail::zero_text<16>();
        int32_t CLKA = 0;
        int16_t HINT1 = 0;
        int32_t CLKB = 0;  // 0 = no end time
        int16_t HINT2 = 0;
        int16_t HINT3 = 0;
        Val4 HVAL1{};
        Val4 HVAL2{};
        Val4 HVAL3{};
        Val4 HVAL4{};
        recio::Text<16> HTXT4 = detail::zero_text<16>();
        int16_t NTSET = 0;
        int16_t NCHAN = 0;
        int16_t NSDIST = 0;
        int16_t NINST = 0;
        int16_t NCOMM = 0;  // comment records copied by the reader, not the file's count
        int16_t HINT4 = 0;
        Val4 HVAL6{};
        int16_t HINT5 = 0;
        int16_t NSIDE = 0;
        Val4 HVAL5{};
        int16_t NAUX = 0;
    } RUNHDR;

    // Time sets: TSNPT(K) times of set K, TSTIME(J, K) the clock value of time J.
    struct TimeSetTable {
        recio::Table<int16_t, 1, MAXT> TSNPT;
        recio::Table2<int32_t, MAXN, MAXT> TSTIME;
    } TSETTAB;

    // Channel table, one entry per channel, with the auxiliary modeling parameters
    // AUXA/AUXB/AUXV(J, I), J = 1..NAUXC(I).
    struct ChannelTable {
        recio::Table<int16_t, 1, MAXC> CHW01;
        recio::Table<int16_t, 1, MAXC> CHINST;  // 0..MAXINST, 0 = no instrument record
        recio::Table<int16_t, 1, MAXC> CHTSET;  // 0 = no time set
        recio::Table<Val4, 1, MAXC> CHV21;
        recio::Table<Val4, 1, MAXC> CHV22;
        TextTable<8, 1, MAXC> CHNAME = detail::kZeroTexts<TextTable<8, 1, MAXC>>;
        recio::Table<int16_t, 1, MAXC> CHW15;
        recio::Table<int16_t, 1, MAXC> CHW16;  // never 0 after reading
        recio::Table<Val4, 1, MAXC> CHV19;
        recio::Table<Val4, 1, MAXC> CHV18;
        recio::Table<Val4, 1, MAXC> CHV20;
        recio::Table<int16_t, 1, MAXC> CHPRI;   // lower is preferred
        recio::Table<int16_t, 1, MAXC> CHUNIT;  // never 0 after reading (8 = blank units)
        recio::Table<int16_t, 1, MAXC> CHW12;
        recio::Table<int16_t, 1, MAXC> CHW13;
        recio::Table<int16_t, 1, MAXC> CHNPT;
        recio::Table<int16_t, 1, MAXC> CHNFLG;
        recio::Table<int16_t, 1, MAXC> CHW09;
        recio::Table<int16_t, 1, MAXC> CHW10;
        recio::Table<int16_t, 1, MAXC> CHW11;
        recio::Table<int16_t, 1, MAXC> CHW07;
        recio::Table<int16_t, 1, MAXC> CHSIDE;
        recio::Table<int16_t, 1, MAXC> CHW17;
        recio::Table<int16_t, 1, MAXC> NAUXC;
        recio::Table2<int16_t, MAXAUX, MAXC> AUXA;
        recio::Table2<int16_t, MAXAUX, MAXC> AUXB;
        recio::Table2<Val4, MAXAUX, MAXC> AUXV;
    } CHANTAB;

    // Channel values CHVAL(J, I): measurement of channel I at time J of its time set.
    recio::Table2<float, MAXN, MAXC> CHVAL;

    // Channel flags CHFLAG(J, I): two blanks or the code the flag record gave for point J.
    recio::Table2<recio::Text<2>, MAXN, MAXC> CHFLAG =
        detail::kZeroTexts<recio::Table2<recio::Text<2>, MAXN, MAXC>>;

    // Instruments, index 0..MAXINST; entry 0 belongs to no instrument record.
    struct InstrumentTable {
        recio::Table<int16_t, 0, MAXINST> INSTID;
        Table2From<int16_t, 6, 0, MAXINST> INSTW;
        TextTable<8, 0, MAXINST> INSTNM = detail::kZeroTexts<TextTable<8, 0, MAXINST>>;
        recio::Table<Val4, 0, MAXINST> INSTV;
        TextTable<40, 0, MAXINST> INSTDS = detail::kZeroTexts<TextTable<40, 0, MAXINST>>;
    } INSTTAB;

    // SDIST pairs and the comment record read last.
    struct SdistComment {
        recio::Table<int16_t, 1, MAXSD> SDA;
        recio::Table<Val4, 1, MAXSD> SDV;
        recio::Text<1> CMTC = detail::zero_text<1>();
        recio::Text<MAXCMT> CMTTXT = detail::zero_text<MAXCMT>();
    } SDREC;
};

// Zeroing the storage is exactly the start state, byte for byte.
static_assert(std::is_trivially_copyable_v<RunRecord> && std::is_aggregate_v<RunRecord>);

// Back to the start state (every byte zero), for in-process tests that read several runs.
void reset(RunRecord& run);

// The identifier of channel c's instrument, INSTID(CHINST(c)); an index outside the
// instrument table belongs to no instrument record and shows 0, like index 0.
int16_t instrument_id(const RunRecord& run, int16_t c);

// The count of channel c's measured points: its points 1 to the smallest of its time set's
// TSNPT, its own CHNPT and MAXN, those that have both a time and a value slot; none for a
// time set number outside the table (the selection's count, which does not look at NTSET).
inline int measured_count(const RunRecord& run, int16_t c) {
    const int16_t t = run.CHANTAB.CHTSET(c);
    if (t < 1 || t > MAXT) return 0;
    return std::max(0, std::min<int>({run.TSETTAB.TSNPT(t), run.CHANTAB.CHNPT(c), MAXN}));
}

}  // namespace pelk
