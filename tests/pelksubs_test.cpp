// Run data files: the writer's bytes, and RDPKD reading them into the run record, with the
// console, error output and comment file it produces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "PELKSUBS/Layout.h"
#include "PELKSUBS/PkdWriter.h"
#include "PELKSUBS/RDPKD.h"
#include "PELKSUBS/RunRecord.h"
#include "fixtures/RunFixtures.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Units.h"
#include "tests/support/pkd_fixtures.h"
#include "tests/support/temp_dir.h"

// Allocation counting for the whole test program; only counted while armed.
namespace {
// The flag is set just before the `RDPKD` call in `LargestRunIsReadWithoutAllocating` and cleared
// right after it, so allocations by the writer and by gtest stay out of the count.
std::atomic<bool> g_count_allocs{false};
std::atomic<long> g_allocs{0};
}  // namespace

// Replacing the global form also catches allocations made inside the standard library and the code
// under test. `malloc(0)` may return null, which here would look like a failed allocation, so a
// request for 0 bytes asks for 1. Failure has to throw, because callers of this form don't test
// for null.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (g_count_allocs) ++g_allocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced `operator new` comes from `malloc`, so it has to go back through
// `free`.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form has to be replaced too: the compiler may call either one for the same block, and
// both must match `malloc`.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace pelk;

// Reads two hex digits at a time, with blanks between pairs optional: "59 02" gives the bytes 0x59
// and 0x02. Text that doesn't start with a hex digit makes `stoul` throw, so a mistyped example
// fails the test.
Bytes hex(std::string_view s) {
    Bytes out;
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && s[i] == ' ') ++i;
        // The end is tested after the blanks are skipped, so trailing blanks don't lead to an
        // empty pair.
        if (i >= s.size()) return out;
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(s.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Reads `size` bytes, at most 4, with the lowest byte first: 04 03 02 01 gives 0x01020304. The
// result isn't sign-extended, so a 2-byte -1 comes back as 65535. `at` throws when the range runs
// past the end of the record.
uint32_t get_le(const Bytes& b, std::size_t off, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(b.at(off + i)) << (8 * i);
    return v;
}

// ---- the writer ---------------------------------------------------------------------------

TEST(PkdWriter, ReproducesTheWorkedByteExamples) {
    // The data is the lead character (0x43 is 'C'), a 16-bit length with its low byte first, then
    // the text. With no length given, the writer uses the size of the text, here 3.
    const Bytes comment = comment_data({'C', std::nullopt, "abc"});
    EXPECT_EQ(comment, hex("43 03 00 61 62 63"));
    // None of the six bytes needs an escape, so the marked form adds just the end byte FE.
    EXPECT_EQ(encode_record(Framing::Marked, comment), hex("43 03 00 61 62 63 FE"));
    // The header holds L * 4 plus its own size less one: 6 * 4 + 0 = 0x18. The trailer does the
    // same for header plus data: 7 * 4 + 0 = 0x1C.
    EXPECT_EQ(encode_record(Framing::Counted, comment), hex("18 43 03 00 61 62 63 1C"));
    // A forced 4-byte header holds 6 * 4 + 3 = 0x1B. The trailer now covers 4 + 6 = 10 bytes, so
    // it becomes 10 * 4 = 0x28 and still fits in one byte.
    EXPECT_EQ(encode_record(Framing::Counted, comment, 4), hex("1B 00 00 00 43 03 00 61 62 63 28"));

    const Bytes header = header_data(RunDescription{});
    ASSERT_EQ(header.size(), 150u);
    // 150 is too large for one header byte: 150 * 4 + 1 = 601 = 0x0259, stored low byte first as
    // 59 02. The trailer covers 152 bytes: 152 * 4 + 1 = 609 = 0x0261, stored high byte first as
    // 02 61.
    EXPECT_EQ(encode_record(Framing::Counted, header),
              concat({hex("59 02"), header, hex("02 61")}));

    const Bytes channel = channel_data(Channel{});
    ASSERT_EQ(channel.size(), 62u);
    // 62 bytes is the longest data for which header and trailer both take one byte: 62 * 4 = 0xF8
    // and 63 * 4 = 0xFC.
    EXPECT_EQ(encode_record(Framing::Counted, channel), concat({hex("F8"), channel, hex("FC")}));

    Bytes two;
    // 254 is stored as FE 00. Its FE would read as the end of the record, so the marked form puts
    // FC in front of it, and the last FE is the real end byte.
    put_i16(two, 254);
    EXPECT_EQ(encode_record(Framing::Marked, two), hex("FC FE 00 FE"));
}

TEST(PkdWriter, MarkedFormEscapesExactlyFCAndFE) {
    // FC and FE get an FC in front of them; FD, 00 and FF pass unchanged. FC needs the escape as
    // well, or a data byte FC would be taken for an escape of the byte after it.
    EXPECT_EQ(encode_record(Framing::Marked, hex("FC FD FE 00 FF")),
              hex("FC FC FD FC FE 00 FF FE"));
    // An empty record is still a record: in the marked form it is the end byte alone.
    EXPECT_EQ(encode_record(Framing::Marked, Bytes{}), hex("FE"));
}

// The header size follows L, the trailer size follows n + L (not L alone).
TEST(PkdWriter, CountedHeaderAndTrailerSizes) {
    // `forced` 0 lets the writer pick the header size; `n` and `m` are the header and trailer
    // sizes expected in bytes.
    struct Case {
        uint32_t length;
        int forced, n, m;
    };
    // Two bits of each count give its size, so one byte holds values up to 63 and two bytes up to
    // 16383. L = 63 fits a one-byte header, but its trailer must hold 64 and needs two bytes. In
    // the same way 16381 gives a trailer value of 16383, which fits two bytes, while 16382 gives
    // 16384 and needs three.
    const Case cases[] = {
        {0, 0, 1, 1},     {62, 0, 1, 1},    {63, 0, 1, 2},    {64, 0, 2, 2},
        {16381, 0, 2, 2}, {16382, 0, 2, 3}, {16384, 0, 3, 3}, {0, 4, 4, 1},
        {60, 4, 4, 2},    {150, 1, 2, 2},  // a forced size too small for L is raised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.length << " forced=" << c.forced);
        const Bytes data(c.length, 0x5A);
        const Bytes rec = encode_record(Framing::Counted, data, c.forced);
        // The size has to be right before going on, since the trailer loop below indexes the
        // record without a bounds check.
        ASSERT_EQ(rec.size(), c.n + c.length + c.m);
        // The header is stored low byte first, so its two size bits are in the first byte of the
        // record.
        const uint32_t head = get_le(rec, 0, c.n);
        EXPECT_EQ(head & 3, static_cast<uint32_t>(c.n - 1));
        EXPECT_EQ(head >> 2, c.length);
        // The trailer is stored the other way round, high byte first, which puts its two size bits
        // in the last byte of the record, where a backward scan meets them first.
        uint32_t tail = 0;
        for (int i = 0; i < c.m; ++i) tail = tail << 8 | rec[c.n + c.length + i];
        EXPECT_EQ(tail & 3, static_cast<uint32_t>(c.m - 1));
        EXPECT_EQ(tail >> 2, c.n + c.length);
    }
}

// The records a header promises, in order, for counts and channel records of each kind.
TEST(RecordSequence, FollowsTheCountsAndEachChannelRecord) {
    using K = RecordKind;
    using Counts = layout::Counts;
    struct Case {
        const char* what;
        // Filled by position: the format, the parameter count, a value on which no expected place
        // depends, then the counts of time sets, channels, SDIST pairs and instruments.
        Counts counts;
        // Points come first, flags second, and it is a nonzero count that promises a record: {3,
        // 0} gives a Data record and no Flags record, {0, 2} the reverse, and {-1, 5} gives both.
        // This differs from the header's counts, where a negative value promises nothing.
        std::vector<layout::ChannelCounts> channels;  // what each channel record says
        // Comment places follow the last promised record in each case, though the case holds no
        // number of comments, so the list has to stop somewhere and the loop below stops with it.
        std::vector<std::pair<K, int>> places;        // up to the first two comments
    };
    const Case cases[] = {
        {"format 2, every kind",
         Counts{2, 2, 2, 1, 2, 1, 1},
         {{3, 0}, {0, 2}},
         {{K::Aux2, 1},
          {K::Aux2, 2},
          {K::Sdist, 1},
          {K::TimeSet, 1},
          {K::Channel, 1},
          {K::Data, 1},
          {K::Channel, 2},
          {K::Flags, 2},
          {K::Instrument, 1},
          {K::Comment, 1},
          {K::Comment, 2}}},
        {"format 1: one parameter record for any count",
         Counts{1, 3, 1, 0, 1, 0, 0},
         {{-1, 5}},
         {{K::Aux1, 1},
          {K::Channel, 1},
          {K::Data, 1},
          {K::Flags, 1},
          {K::Comment, 1},
          {K::Comment, 2}}},
        {"another format: no parameter records",
         Counts{3, 4, 1, 2, 0, 0, 2},
         {},
         {{K::TimeSet, 1},
          {K::TimeSet, 2},
          {K::Instrument, 1},
          {K::Instrument, 2},
          {K::Comment, 1},
          {K::Comment, 2}}},
        {"negative counts promise nothing",
         Counts{2, -1, 1, -5, -2, -3, -4},
         {},
         {{K::Comment, 1}, {K::Comment, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout::Sequence seq;
        // Before the counts are known the one place the sequence can name is the header itself;
        // `header` then passes the counts in and moves it on.
        EXPECT_EQ(seq.where().kind, K::Header);
        seq.header(c.counts);
        std::vector<std::pair<K, int>> got;
        std::size_t channel = 0;
        while (got.size() < c.places.size()) {
            const layout::Sequence::Place p = seq.where();
            got.emplace_back(p.kind, p.index);
            // A Channel place is left through `channel`, because the counts in that channel's
            // record decide whether Data and Flags come next. The other kinds need no contents and
            // are left through `next`. `at` throws if the sequence asks for more channels than the
            // case lists.
            if (p.kind == K::Channel)
                seq.channel(c.channels.at(channel++));
            else
                seq.next();
        }
        EXPECT_EQ(got, c.places);
    }
}

// Field offsets of the fixed-layout records, each field given a distinct value.
// The instrument identifier of a channel: the table entry of its index, 0 for an index
// outside 0 to MAXINST.
TEST(RunRecord, InstrumentIdOfAChannel) {
    // Static storage keeps the record off the stack: the channel values alone take 4 * 400 * 80 =
    // 128,000 bytes.
    static pelk::RunRecord run;
    pelk::reset(run);
    // Entry 0 gets 100 rather than 0, so that the valid index 0 can be told from an index out of
    // range, for which the answer is 0.
    for (int i = 0; i <= pelk::MAXINST; ++i) run.INSTTAB.INSTID(i) = static_cast<int16_t>(100 + i);
    struct Case {
        int16_t chinst, id;
    };
    // Both sides of each bound are tried, -1 and 0, then `MAXINST` and `MAXINST` + 1, as well as
    // the two ends of `int16_t`. Entry 20 holds 100 + 20 = 120.
    for (const Case& c : {Case{0, 100}, Case{1, 101}, Case{pelk::MAXINST, 120}, Case{-1, 0},
                          Case{pelk::MAXINST + 1, 0}, Case{32767, 0}, Case{-32768, 0}}) {
        run.CHANTAB.CHINST(1) = c.chinst;
        EXPECT_EQ(pelk::instrument_id(run, 1), c.id) << c.chinst;
    }
}

// The bytes of the numeric header values run from 01 to 3E without a repeat, so a field at a wrong
// offset, of a wrong width or with its bytes swapped can't match by chance.
TEST(PkdWriter, RecordFieldOffsets) {
    RunDescription d;
    d.RUNNUM = 0x01020304;
    d.FMTTYP = 0x0506;
    d.HTXT1 = "T1";
    d.HTXT2 = "T2";
    d.HTXT3 = "T3";
    d.CLKA = 0x0708090A;
    d.HINT1 = 0x0B0C;
    d.CLKB = 0x0D0E0F10;
    d.HINT2 = 0x1112;
    d.HINT3 = 0x1314;
    d.HVAL1 = val4(0x15161718);
    d.HVAL2 = val4(0x191A1B1C);
    d.HVAL3 = val4(0x1D1E1F20);
    d.HVAL4 = val4(0x21222324);
    d.HVAL5 = val4(0x25262728);
    d.HTXT4 = "T4";
    // The lists are empty, yet these counts are expected in the header as given. A count that is
    // set wins over the size of its list; a count left unset, as in `sample_run`, follows the
    // list. The damaged-file cases below depend on this.
    d.NAUX = 0x292A;
    d.NSIDE = 0x2B2C;
    d.NTSET = 0x2D2E;
    d.NCHAN = 0x2F30;
    d.NSDIST = 0x3132;
    d.NINST = 0x3334;
    d.NCOMM = 0x3536;
    d.HINT4 = 0x3738;
    d.HVAL6 = val4(0x393A3B3C);
    d.HINT5 = 0x3D3E;
    const Bytes h = header_data(d);
    ASSERT_EQ(h.size(), 150u);
    struct Field {
        std::size_t off;
        int size;
        uint32_t value;
    };
    // Each row is offset, size and value. The gaps at 6 to 77 and 112 to 127 are the four texts,
    // which are checked separately below.
    const Field fields[] = {
        {0, 4, 0x01020304},   {4, 2, 0x0506},       {78, 4, 0x0708090A},  {82, 2, 0x0B0C},
        {84, 4, 0x0D0E0F10},  {88, 2, 0x1112},      {90, 2, 0x1314},      {92, 4, 0x15161718},
        {96, 4, 0x191A1B1C},  {100, 4, 0x1D1E1F20}, {104, 4, 0x21222324}, {108, 4, 0x25262728},
        {128, 2, 0x292A},     {130, 2, 0x2B2C},     {132, 2, 0x2D2E},     {134, 2, 0x2F30},
        {136, 2, 0x3132},     {138, 2, 0x3334},     {140, 2, 0x3536},     {142, 2, 0x3738},
        {144, 4, 0x393A3B3C}, {148, 2, 0x3D3E},
    };
    for (const Field& f : fields)
        EXPECT_EQ(get_le(h, f.off, f.size), f.value) << "offset " << f.off;
    // Texts are padded with blanks to their full width, and the widths lead from one offset to the
    // next: 6 + 16 = 22, 22 + 40 = 62, 62 + 16 = 78, where `CLKA` starts.
    const std::string text(h.begin(), h.end());
    EXPECT_EQ(text.substr(6, 16), "T1" + std::string(14, ' '));
    EXPECT_EQ(text.substr(22, 40), "T2" + std::string(38, ' '));
    EXPECT_EQ(text.substr(62, 16), "T3" + std::string(14, ' '));
    EXPECT_EQ(text.substr(112, 16), "T4" + std::string(14, ' '));

    Channel c;
    // `CHNPT` and `CHNFLG` are missing here and are set on their own below. The 15 words listed
    // get 101 to 115 in this order, and the two counts get 205 and 206 so that they stand out.
    int16_t* words[] = {&c.CHW01, &c.CHINST, &c.CHSIDE, &c.CHTSET, &c.CHW07,
                        &c.CHPRI, &c.CHW09,  &c.CHW10,  &c.CHW11,  &c.CHW12,
                        &c.CHW13, &c.CHUNIT, &c.CHW15,  &c.CHW16,  &c.CHW17};
    int16_t v = 101;
    for (int16_t* w : words) *w = v++;
    c.CHNPT = 205;
    c.CHNFLG = 206;
    c.CHV18 = val4(18);
    c.CHV19 = val4(19);
    c.CHV20 = val4(20);
    c.CHV21 = val4(21);
    c.CHV22 = val4(22);
    c.CHNAME = "NAME";
    const Bytes ch = channel_data(c);
    ASSERT_EQ(ch.size(), 62u);
    // In the record the two counts are the fifth and sixth words, between `CHTSET` (104) and
    // `CHW07` (105), so the order is not simply that of the list above.
    const uint32_t expect_words[] = {101, 102, 103, 104, 205, 206, 105, 106, 107,
                                     108, 109, 110, 111, 112, 113, 114, 115};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(get_le(ch, 2 * i, 2), expect_words[i]) << "word " << i;
    // The five 4-byte values start after 17 words, at 2 * 17 = 34, and end at 54. The 8-character
    // name then completes the 62 bytes.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(get_le(ch, 34 + 4 * i, 4), 18u + i);
    EXPECT_EQ(std::string(ch.begin() + 54, ch.end()), "NAME    ");

    RunDescription r;
    // An instrument record has no data function called here, so it is taken from the records built
    // for a whole run. Its layout is seven words (14 bytes), a name of 8, a description of 40 and
    // a 4-byte value at 62, which makes 66.
    r.instruments.push_back({7, {1, 2, 3, 4, 5, 6}, "NM", "DESC", val4(0xAABBCCDD)});
    std::vector<Record> recs = build_records(r);
    const Record* inst = find_record(recs, RecordKind::Instrument, 1);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->data.size(), 66u);
    EXPECT_EQ(get_le(inst->data, 0, 2), 7u);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(get_le(inst->data, 2 * j, 2), static_cast<uint32_t>(j));
    EXPECT_EQ(std::string(inst->data.begin() + 14, inst->data.begin() + 22), "NM      ");
    EXPECT_EQ(std::string(inst->data.begin() + 22, inst->data.begin() + 26), "DESC");
    EXPECT_EQ(get_le(inst->data, 62, 4), 0xAABBCCDDu);
}

// ---- the bindings -------------------------------------------------------------------------

// What a structure's member holds for a field: its type, the bytes of one element (0 for a
// text of any length) and the elements.
struct Held {
    layout::Type type;
    std::size_t width;
    std::size_t count = 1;
    // `EXPECT_EQ` in the binding test compares whole `Held` values, so type, width and count must
    // all agree.
    bool operator==(const Held&) const = default;
};
// gtest finds this overload by argument lookup and uses it in failure messages; the cast is needed
// because the type is printed as a number.
void PrintTo(const Held& h, std::ostream* os) {
    *os << "type " << static_cast<int>(h.type) << ", width " << h.width << ", count " << h.count;
}
// The `held` overloads go by the static type of the argument and ignore its value. That turns a
// C++ member type into something that can be compared with a layout row, and a member of a type
// without an overload stops the build.
Held held(const int16_t&) {
    return {layout::Type::I16, 2};
}
Held held(const int32_t&) {
    return {layout::Type::I32, 4};
}
Held held(const Val4&) {
    return {layout::Type::Val4, 4};
}
template <std::size_t N>
Held held(const recio::Text<N>&) {
    return {layout::Type::Text, N};
}
// A `std::string` has no fixed width, so 0 marks it as open and the test puts the layout's width
// in its place.
Held held(const std::string&) {
    return {layout::Type::Text, 0};
}
// An optional count is written as a plain 16-bit word, so it is described like one.
Held held(const std::optional<int16_t>&) {
    return {layout::Type::I16, 2};
}
template <std::size_t N>
Held held(const std::array<int16_t, N>&) {
    return {layout::Type::I16, 2, N};
}
// The run record's tables: what one entry holds.
template <class T, int Lo, int Hi>
Held held(const recio::Table<T, Lo, Hi>& t) {
    // One entry stands for all of them. The lowest index is used because not all tables start at
    // 1; `INSTID`, for one, has an entry 0.
    return held(t(Lo));
}
template <class T, int N1, int N2>
Held held(const recio::Table2<T, N1, N2>& t) {
    // Here one element is one field value, as with a single parameter of a channel, so the count
    // stays 1.
    return held(t(1, 1));
}
template <class T, int N1, int Lo2, int Hi2>
Held held(const Table2From<T, N1, Lo2, Hi2>& t) {
    // In this table the whole first dimension belongs to one field of the record, as the six
    // `INSTW` words of an instrument do, so its size becomes the count.
    Held h = held(t(1, Lo2));
    h.count = N1;
    return h;
}

struct BoundRow {
    layout::Field field;
    std::optional<Held> record;  // none where the run record keeps no such member
    Held description;
};
// Walks a binding in its own order and asks it for the member in both structures, giving one row
// per bound field. A pointer to `nullptr_t` as `record` means that the run record has no such
// structure, and the rows then have no `record` part.
template <class Binding, class Record, class Description>
std::vector<BoundRow> bound_rows(const Binding& binding, const Record* record,
                                 const Description& description) {
    std::vector<BoundRow> out;
    layout::for_each_field(binding, [&](const auto& b) {
        std::optional<Held> r;
        // This has to be decided at compile time: with no run record structure, `b.get` on a
        // `nullptr_t` would not compile even in a branch that is not taken.
        if constexpr (!std::is_same_v<Record, std::nullptr_t>) r = held(b.get(*record));
        out.push_back({b.field, r, held(b.get(description))});
    });
    return out;
}
// Copies the layout into a vector, so that layouts with different numbers of fields fit the same
// `Case` member.
template <class Fields>
std::vector<layout::Field> rows_of(const Fields& f) {
    return {f.begin(), f.end()};
}

// Each bound layout: every field bound, once, in the layout's order (the reader transfers
// instrument fields in binding order), and the member that holds it of the field's type,
// width and count, in the run record and in a run description.
TEST(Binding, EveryFieldIsBoundInOrderToMembersOfItsWidth) {
    // The objects from here on supply types alone; their contents play no part in the comparison.
    static const RunRecord rr{};
    const std::nullptr_t none = nullptr;
    const RunDescription d;
    const Channel c;
    const Instrument in;
    const Aux1Pair a1;
    const Aux2Record a2;
    const AuxParam a3;
    const SdistPair sd;
    const FlagPair fl;
    struct Case {
        const char* kind;
        std::vector<layout::Field> layout;
        std::vector<BoundRow> bound;
    };
    // Each case sets a layout beside its binding. The format-2 record and the flag pair pass
    // `&none`: their fields are not held under that binding in the run record, so just the
    // description side is compared.
    const Case cases[] = {
        {"header", rows_of(layout::HEADER), bound_rows(layout::HEADER_FIELDS, &rr.RUNHDR, d)},
        {"format-1 pair", rows_of(layout::AUX1_PAIR),
         bound_rows(layout::AUX1_PAIR_FIELDS, &rr.CHANTAB, a1)},
        {"format-2 record", rows_of(layout::AUX2), bound_rows(layout::AUX2_FIELDS, &none, a2)},
        {"format-2 triple", rows_of(layout::AUX2_TRIPLE),
         bound_rows(layout::AUX2_TRIPLE_FIELDS, &rr.CHANTAB, a3)},
        {"SDIST pair", rows_of(layout::SDIST_PAIR),
         bound_rows(layout::SDIST_PAIR_FIELDS, &rr.SDREC, sd)},
        {"channel", rows_of(layout::CHANNEL), bound_rows(layout::CHANNEL_FIELDS, &rr.CHANTAB, c)},
        {"flag pair", rows_of(layout::FLAG_PAIR), bound_rows(layout::FLAG_PAIR_FIELDS, &none, fl)},
        {"instrument", rows_of(layout::INSTRUMENT),
         bound_rows(layout::INSTRUMENT_FIELDS, &rr.INSTTAB, in)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(k.bound.size(), k.layout.size());
        // Going on would index past the shorter list; the next kind is still checked.
        if (k.bound.size() != k.layout.size()) continue;
        for (std::size_t i = 0; i < k.layout.size(); ++i) {
            const layout::Field& f = k.layout[i];
            const BoundRow& b = k.bound[i];
            SCOPED_TRACE(std::string(f.name));
            EXPECT_EQ(b.field.name, f.name);
            EXPECT_EQ(b.field.offset, f.offset);
            const Held want{f.type, f.width, f.count};
            if (b.record) {
                EXPECT_EQ(*b.record, want);
            }
            Held desc = b.description;
            // A text of open length takes the width of its field before the comparison; a text of
            // fixed size has to match the width by itself.
            if (desc.type == layout::Type::Text && desc.width == 0) desc.width = f.width;
            EXPECT_EQ(desc, want);
        }
    }
}

// ---- the reader ---------------------------------------------------------------------------

RunRecord g_run;
// A second record, so that the results of two reads can be compared byte by byte.
RunRecord g_other;

// A small run that uses every kind of record: format-2 parameters, SDIST pairs, two time
// sets, a channel with values and flags, one with values only, one with neither, two
// instruments, three comments. Several carried values hold the framing's special bytes.
RunDescription sample_run() {
    RunDescription d;
    // At least 10000, so that the reader stores it unchanged and prints no note about an old
    // RunID.
    d.RUNNUM = 12345;
    d.FMTTYP = 2;
    d.HTXT1 = "HEADER ONE";
    d.HTXT2 = "A LONGER HEADER TEXT \xFC\xFD\xFE";
    d.HTXT3 = "THREE";
    d.CLKA = 10805;
    d.CLKB = 11230;
    d.HINT1 = -1;
    // 254 and 252 are stored as FE 00 and FC 00, so these small numbers also go through the
    // escapes of the marked form.
    d.HINT2 = 254;
    d.HINT3 = 252;
    d.HVAL1 = val4(0xFC, 0xFD, 0xFE, 0xFF);
    d.HVAL5 = val4(0x3F800000);
    d.HTXT4 = "FOUR";
    d.NSIDE = 2;
    d.HINT4 = 4;
    d.HVAL6 = val4(6);
    d.HINT5 = 5;
    // Each entry is a channel number, an optional count and the parameter triples. Channel 2 has
    // no record, and without a given count the size of the list is written: 2 for channel 1 and 1
    // for channel 3.
    d.aux2 = {{1, std::nullopt, {{1, 2, val4(3)}, {4, 5, val4(0xFEFCFEFC)}}},
              {3, std::nullopt, {{7, 8, val4(9)}}}};
    d.sdist = {{1, val4(11)}, {2, val4(12)}, {-3, val4(0xFFFFFFFF)}};
    // The sets hold 5 and 3 times, the same as the number of values in the channels that refer to
    // sets 1 and 2.
    d.timesets = {{std::nullopt, {10805, 10810, 10815, 10820, 10825}},
                  {std::nullopt, {10900, 11000, 11100}}};
    Channel o3;
    o3.CHW01 = 11;
    o3.CHINST = 1;
    o3.CHSIDE = 1;
    o3.CHTSET = 1;
    o3.CHPRI = 2;
    o3.CHUNIT = 3;
    o3.CHW16 = 16;
    o3.CHV18 = val4(0xFE, 0xFE, 0xFC, 0xFD);
    o3.CHV21 = val4(21);
    o3.CHNAME = "O3";
    // The second value is chosen by its bit pattern: in the file its bytes are FD FE FC 42, so
    // numeric data carries the special bytes too.
    o3.values = {0.5f, std::bit_cast<float>(0x42FCFEFDu), 9.9999e9f, -1.0f, 40.25f};
    o3.flags = {{2, "HI"}, {5, "LO"}};
    Channel no2;
    no2.CHINST = 2;
    no2.CHSIDE = 2;
    no2.CHTSET = 2;
    no2.CHPRI = 1;
    no2.CHNAME = "NO2";
    no2.values = {1.0f, 2.0f, 3.0f};
    // Without values or flags this channel has just its channel record, and the record after it
    // belongs to an instrument.
    Channel empty;
    empty.CHTSET = 0;
    empty.CHNAME = "EMPTY";
    d.channels = {o3, no2, empty};
    d.instruments = {{101, {1, 2, 3, 4, 5, 6}, "MONITOR", "FIRST INSTRUMENT", val4(0xFCFCFCFC)},
                     {-202, {-1, 0, 1, 0, 0, 0}, "PROBE", "SECOND", val4(1)}};
    // The empty second text tests a comment line that is the lead character alone. In the third,
    // the blank after \xFE is needed to end the escape, as a hex escape takes in any hex digits
    // that follow it.
    d.comments = {{'C', std::nullopt, "abc"},
                  {'*', std::nullopt, ""},
                  {'X', std::nullopt, "bytes \xFC\xFE in text"}};
    return d;
}

// Looks at raw bytes, so `n` is a byte count, not a number of entries, and a float -0.0 would not
// pass as zero. With `n` 0 the result is true.
bool all_zero(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

std::string str(std::string_view v) {
    return std::string(v);
}
// Gives a text the form it has in a fixed-width field, cut to `n` characters or filled with
// blanks: "O3" with `n` 8 becomes "O3" and six blanks.
std::string padded(const std::string& s, std::size_t n) {
    std::string out = s.substr(0, std::min(s.size(), n));
    out.resize(n, ' ');
    return out;
}
// Compares floats by their bits, since a NaN is not equal to itself under ==.
Val4 as_val(float f) {
    return val4(std::bit_cast<uint32_t>(f));
}

// Checks the run record against a well-formed description whose header values need no
// conversion (RUNNUM >= 10000, a valid CLKB, CHUNIT and CHW16 not 0, format 2).
void expect_matches(const RunRecord& run, const RunDescription& d) {
    const auto& h = run.RUNHDR;
    EXPECT_EQ(h.RUNNUM, d.RUNNUM);
    EXPECT_EQ(h.FMTTYP, d.FMTTYP);
    EXPECT_EQ(str(h.HTXT1.view()), padded(d.HTXT1, 16));
    EXPECT_EQ(str(h.HTXT2.view()), padded(d.HTXT2, 40));
    EXPECT_EQ(str(h.HTXT3.view()), padded(d.HTXT3, 16));
    EXPECT_EQ(str(h.HTXT4.view()), padded(d.HTXT4, 16));
    EXPECT_EQ(h.CLKA, d.CLKA);
    EXPECT_EQ(h.CLKB, d.CLKB);
    EXPECT_EQ(h.HINT1, d.HINT1);
    EXPECT_EQ(h.HINT2, d.HINT2);
    EXPECT_EQ(h.HINT3, d.HINT3);
    EXPECT_EQ(h.HINT4, d.HINT4);
    EXPECT_EQ(h.HINT5, d.HINT5);
    EXPECT_EQ(h.HVAL1, d.HVAL1);
    EXPECT_EQ(h.HVAL2, d.HVAL2);
    EXPECT_EQ(h.HVAL3, d.HVAL3);
    EXPECT_EQ(h.HVAL4, d.HVAL4);
    EXPECT_EQ(h.HVAL5, d.HVAL5);
    EXPECT_EQ(h.HVAL6, d.HVAL6);
    // The counts are compared with the list sizes, so a description passed here must leave them
    // unset or set them to those sizes.
    EXPECT_EQ(h.NAUX, static_cast<int16_t>(d.aux2.size()));
    EXPECT_EQ(h.NSIDE, d.NSIDE);
    EXPECT_EQ(h.NTSET, static_cast<int16_t>(d.timesets.size()));
    EXPECT_EQ(h.NCHAN, static_cast<int16_t>(d.channels.size()));
    EXPECT_EQ(h.NSDIST, static_cast<int16_t>(d.sdist.size()));
    EXPECT_EQ(h.NINST, static_cast<int16_t>(d.instruments.size()));
    EXPECT_EQ(h.NCOMM, static_cast<int16_t>(d.comments.size()));

    for (const Aux2Record& a : d.aux2) {
        // `K` is the channel number, counted from 1, not the position of the record in the list.
        EXPECT_EQ(run.CHANTAB.NAUXC(a.K), static_cast<int16_t>(a.params.size()));
        for (std::size_t j = 0; j < a.params.size(); ++j) {
            const int jj = static_cast<int>(j) + 1;
            EXPECT_EQ(run.CHANTAB.AUXA(jj, a.K), a.params[j].AUXA);
            EXPECT_EQ(run.CHANTAB.AUXB(jj, a.K), a.params[j].AUXB);
            EXPECT_EQ(run.CHANTAB.AUXV(jj, a.K), a.params[j].AUXV);
        }
    }
    for (std::size_t i = 0; i < d.sdist.size(); ++i) {
        EXPECT_EQ(run.SDREC.SDA(static_cast<int>(i) + 1), d.sdist[i].SDA);
        EXPECT_EQ(run.SDREC.SDV(static_cast<int>(i) + 1), d.sdist[i].SDV);
    }
    for (std::size_t k = 0; k < d.timesets.size(); ++k) {
        const int kk = static_cast<int>(k) + 1;
        const auto& t = d.timesets[k].times;
        EXPECT_EQ(run.TSETTAB.TSNPT(kk), static_cast<int16_t>(t.size()));
        for (std::size_t j = 0; j < t.size(); ++j)
            EXPECT_EQ(run.TSETTAB.TSTIME(static_cast<int>(j) + 1, kk), t[j]);
        // A full set has no tail, and the entry after it would lie outside the set's 400 times, so
        // its address must not be formed. For a set of 5 times the tail is 4 * 395 = 1580 bytes,
        // which lie together because the first index varies fastest.
        if (t.size() < MAXN) {
            EXPECT_TRUE(all_zero(&run.TSETTAB.TSTIME(static_cast<int>(t.size()) + 1, kk),
                                 4 * (MAXN - t.size())));
        }
    }
    const auto& c = run.CHANTAB;
    for (std::size_t n = 0; n < d.channels.size(); ++n) {
        const Channel& ch = d.channels[n];
        const int i = static_cast<int>(n) + 1;
        SCOPED_TRACE(testing::Message() << "channel " << i);
        EXPECT_EQ(c.CHW01(i), ch.CHW01);
        EXPECT_EQ(c.CHINST(i), ch.CHINST);
        EXPECT_EQ(c.CHSIDE(i), ch.CHSIDE);
        EXPECT_EQ(c.CHTSET(i), ch.CHTSET);
        EXPECT_EQ(c.CHNPT(i), static_cast<int16_t>(ch.values.size()));
        // This holds for up to `MAXFLG` flags; above that the reader stores the clipped count,
        // which `FlagPairs` checks.
        EXPECT_EQ(c.CHNFLG(i), static_cast<int16_t>(ch.flags.size()));
        EXPECT_EQ(c.CHW07(i), ch.CHW07);
        EXPECT_EQ(c.CHPRI(i), ch.CHPRI);
        EXPECT_EQ(c.CHW09(i), ch.CHW09);
        EXPECT_EQ(c.CHW10(i), ch.CHW10);
        EXPECT_EQ(c.CHW11(i), ch.CHW11);
        EXPECT_EQ(c.CHW12(i), ch.CHW12);
        EXPECT_EQ(c.CHW13(i), ch.CHW13);
        EXPECT_EQ(c.CHUNIT(i), ch.CHUNIT);
        EXPECT_EQ(c.CHW15(i), ch.CHW15);
        EXPECT_EQ(c.CHW16(i), ch.CHW16);
        EXPECT_EQ(c.CHW17(i), ch.CHW17);
        EXPECT_EQ(c.CHV18(i), ch.CHV18);
        EXPECT_EQ(c.CHV19(i), ch.CHV19);
        EXPECT_EQ(c.CHV20(i), ch.CHV20);
        EXPECT_EQ(c.CHV21(i), ch.CHV21);
        EXPECT_EQ(c.CHV22(i), ch.CHV22);
        EXPECT_EQ(str(c.CHNAME(i).view()), padded(ch.CHNAME, 8));
        const int npt = static_cast<int>(ch.values.size());
        for (int j = 1; j <= npt; ++j)  // compared as bytes: values may be NaN patterns
            EXPECT_EQ(as_val(run.CHVAL(j, i)), as_val(ch.values[static_cast<std::size_t>(j - 1)]));
        // Builds the flags expected: two blanks for each point, overwritten by the pairs in file
        // order, so a later pair for the same point wins as it does in the reader.
        std::vector<std::string> flags(static_cast<std::size_t>(npt), "  ");
        // The point is used as an index without a test, so it must lie in 1 to `npt`. Descriptions
        // with points outside that range need their own checks, as in `FlagPairs`.
        for (const FlagPair& f : ch.flags) flags[static_cast<std::size_t>(f.point - 1)] = f.code;
        for (int j = 1; j <= npt; ++j)
            EXPECT_EQ(str(run.CHFLAG(j, i).view()), flags[static_cast<std::size_t>(j - 1)]);
        // Points beyond the count hold zero bytes in both tables. For the flags this differs from
        // the blanks of a point within the count that has no flag.
        if (npt < MAXN) {
            EXPECT_TRUE(all_zero(&run.CHVAL(npt + 1, i), 4 * (MAXN - npt)));
            EXPECT_TRUE(all_zero(&run.CHFLAG(npt + 1, i), 2 * (MAXN - npt)));
        }
    }
    for (std::size_t n = 0; n < d.instruments.size(); ++n) {
        const Instrument& in = d.instruments[n];
        const int i = static_cast<int>(n) + 1;
        EXPECT_EQ(run.INSTTAB.INSTID(i), in.INSTID);
        for (int j = 1; j <= 6; ++j)
            EXPECT_EQ(run.INSTTAB.INSTW(j, i), in.INSTW[static_cast<std::size_t>(j - 1)]);
        EXPECT_EQ(str(run.INSTTAB.INSTNM(i).view()), padded(in.INSTNM, 8));
        EXPECT_EQ(str(run.INSTTAB.INSTDS(i).view()), padded(in.INSTDS, 40));
        EXPECT_EQ(run.INSTTAB.INSTV(i), in.INSTV);
    }
    // Instruments are numbered from 1, so entry 0 must keep its start value.
    EXPECT_EQ(run.INSTTAB.INSTID(0), 0);
    if (!d.comments.empty()) {
        const Comment& last = d.comments.back();
        // After the read the record holds the last comment copied. Just the length of that text is
        // compared, so what follows it in the buffer is left open.
        EXPECT_EQ(run.SDREC.CMTC(1), last.CMTC);
        EXPECT_EQ(str(run.SDREC.CMTTXT.first(static_cast<int32_t>(last.text.size()))), last.text);
    }
}

std::string comment_lines(const RunDescription& d) {
    // With lead character 'C' and text "abc" the line is "C abc", and with '*' and no text it is
    // "*"; both end in CR LF.
    std::string out;
    // (A1,1X,A): a move right that nothing follows adds no blank, so an empty text gives the
    // lead character alone.
    for (const Comment& c : d.comments)
        out += std::string(1, c.CMTC) + (c.text.empty() ? "" : " " + c.text) + "\r\n";
    return out;
}

// `name` appears in failure messages to show which framing was in use. The second option is the
// forced header size, with 0 leaving the choice to the writer.
struct Framed {
    const char* name;
    WriteOptions options;
};
const Framed kFramings[] = {
    {"marked", {Framing::Marked, 0}},
    {"counted", {Framing::Counted, 0}},
    {"counted, 4-byte headers", {Framing::Counted, 4}},
};

struct Outcome {
    // The tests expect 0 or -1, so 99 shows a reader that returned without setting its result.
    int16_t ierr = 99;
    int code = -1;  // -1: RDPKD returned
    bool unit_open_after = false;
    std::string out, err, comments;
};

// The end of a failure report, which lists the routines active at that point. The second name is
// the one `read` puts on the chain before it calls `RDPKD`.
const std::string kInRDPKD = " in RDPKD\r\nCalled by VADUVAV\r\n";

class ReaderTest : public testing::Test {
protected:
    // Runs even when an ASSERT has left the test early. `LargestRunIsReadWithoutAllocating` does
    // not put the output descriptors back itself and relies on this.
    void TearDown() override {
        recio::set_output_fds(1, 2);
        recio::reset();
    }

    // Reads the file as the program does: unit 2 for the run data, unit 10 for the comments
    // (a named file here, so that its lines can be read back), the caller's routine on the
    // chain. Program ends are caught; after a return all units are closed as at program end.
    Outcome read(const Bytes& file, RunRecord& run = g_run) {
        // A test may call `read` several times, so the unit state is reset both before the files
        // are opened and at the end.
        recio::reset();
        // The names are relative and land in the fixture's temporary directory. The comment file
        // of an earlier read is removed first, or a read that stops before its first comment would
        // seem to have written the old lines.
        pkdtest::write_file("R.PKD", file);
        ::unlink("CMT.TXT");
        const int out = ::open("stdout.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        recio::set_output_fds(out, err);
        // The tests expect zero bytes wherever the file supplies nothing, so entries left by an
        // earlier read have to be cleared here.
        pelk::reset(run);
        Outcome o;
        EXPECT_EQ(
            recio::open(
                2, {.file = "R.PKD", .status = "OLD", .form = "UNFORMATTED", .action = "READ"}),
            0);
        EXPECT_EQ(recio::open(COMMENT_UNIT, {.file = "CMT.TXT", .status = "UNKNOWN"}), 0);
        try {
            // Lives until the end of the try block, so a failure report raised inside `RDPKD` also
            // names its caller.
            recio::Routine caller("VADUVAV");
            RDPKD(o.ierr, 2, run);
            // This must be asked before `close_all`, which would close unit 2 and hide whether the
            // reader had done so itself.
            o.unit_open_after = recio::is_connected(2);
            recio::check(recio::close_all());
        } catch (const recio::ProgramEnd& e) {
            // When the program ends, `unit_open_after` keeps its start value and `ierr` may not
            // have been set, so a caller should look at `code` first.
            o.code = e.code;
        }
        ::close(out);
        ::close(err);
        // Output goes back to the standard descriptors before the files are read, so that later
        // messages don't go to descriptors that are closed.
        recio::set_output_fds(1, 2);
        o.out = pkdtest::read_file("stdout.bin");
        o.err = pkdtest::read_file("stderr.bin");
        o.comments = pkdtest::read_file("CMT.TXT");
        recio::reset();
        return o;
    }

    // A member of the fixture, so it exists before the test body starts and is removed after
    // `TearDown`.
    testing_support::TempDir dir_{testing_support::TempDir::ENTERED};
};

TEST_F(ReaderTest, ReadsEveryFieldOfAWholeRun) {
    const RunDescription d = sample_run();
    for (const Framed& f : kFramings) {
        SCOPED_TRACE(f.name);
        const Outcome o = read(write_pkd(d, f.options));
        EXPECT_EQ(o.code, -1);
        EXPECT_EQ(o.ierr, 0);
        EXPECT_FALSE(o.unit_open_after);
        // Nothing in the sample needs repair or a note, so console and error output must both be
        // empty.
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.comments, comment_lines(d));
        expect_matches(g_run, d);
    }
}

// Every byte of the run record, padding and untouched entries included, is the same
// whatever the framing.
TEST_F(ReaderTest, BothFramingsGiveTheSameRunRecord) {
    // The reference is the marked form read into `g_other`. The loop then reads all three framings
    // into `g_run`, the marked one again, so two reads of the same file are compared too.
    for (const RunDescription& d : {sample_run(), largest_run()}) {
        const Outcome first = read(write_pkd(d, kFramings[0].options), g_other);
        ASSERT_EQ(first.ierr, 0);
        for (const Framed& f : kFramings) {
            SCOPED_TRACE(f.name);
            const Outcome o = read(write_pkd(d, f.options));
            ASSERT_EQ(o.code, -1);
            // The comparison takes in padding bytes, so it relies on `reset` giving both records
            // the same start bytes.
            EXPECT_EQ(std::memcmp(&g_run, &g_other, sizeof g_run), 0);
        }
    }
}

TEST_F(ReaderTest, LargestRunIsReadWithoutAllocating) {
    const RunDescription d = largest_run();
    for (const Framed& f : kFramings) {
        SCOPED_TRACE(f.name);
        const Bytes file = write_pkd(d, f.options);
        pkdtest::write_file("R.PKD", file);
        // The steps of `read` are repeated here by hand, because the counting must enclose the
        // `RDPKD` call alone. Files are written, units opened and the record reset before the
        // counter is armed.
        recio::reset();
        const int out = ::open("stdout.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // One file takes console and error output, so the single check for an empty file below
        // covers both.
        recio::set_output_fds(out, out);
        ASSERT_EQ(
            recio::open(
                2, {.file = "R.PKD", .status = "OLD", .form = "UNFORMATTED", .action = "READ"}),
            0);
        ASSERT_EQ(recio::open(COMMENT_UNIT, {.file = "CMT.TXT", .status = "UNKNOWN"}), 0);
        pelk::reset(g_run);
        int16_t ierr = 99;
        // The count is cleared before the flag is set and the flag is cleared before the first
        // check, since gtest may allocate while it compares or reports.
        g_allocs = 0;
        g_count_allocs = true;
        RDPKD(ierr, 2, g_run);
        g_count_allocs = false;
        EXPECT_EQ(g_allocs, 0);
        EXPECT_EQ(ierr, 0);
        recio::close_all();
        ::close(out);
        EXPECT_EQ(pkdtest::read_file("stdout.bin"), "");
        expect_matches(g_run, d);
        // The largest run has 100 comments, so copying comment lines is also shown to work without
        // allocating.
        EXPECT_EQ(g_run.RUNHDR.NCOMM, 100);
    }
}

// One file per message and branch of the reader: exact console and error output, IERR or
// the program end, in each framing.
struct ReaderCase {
    const char* name;
    // Changes the description before the records are built, so a count can be made to disagree
    // with the data that follows it. A null function leaves the sample as it is.
    std::function<void(RunDescription&)> change;
    // Works on single records, for damage that a description can't express, such as a missing
    // record or one cut short.
    std::function<void(std::vector<Record>&)> damage;  // on the records before framing
    int16_t ierr;                                      // when the reader returns
    int code;                                          // -1: returns; else the program end status
    std::string out;
    std::string err;
    bool err_prefix = false;  // err is the start of a failure report in RDPKD
    // The same number of bytes is cut in each framing, so the last record has to be short enough
    // for its end to take one byte in all three: the end byte FE or a one-byte trailer.
    int cut = 0;              // bytes cut off the end of the file
};

// Makes the given record the last one in the file. `FAIL` returns from this function alone; the
// caller goes on, with the test already marked as failed.
void drop_after(std::vector<Record>& recs, RecordKind kind, int index) {
    for (std::size_t i = 0; i < recs.size(); ++i)
        if (recs[i].kind == kind && recs[i].index == index) {
            recs.resize(i + 1);
            return;
        }
    FAIL() << "no such record";
}

// A channel that needs no record beyond its own. It keeps the default `CHUNIT`, which has to be
// nonzero, or the case with 80 channels would print a units note for it.
Channel plain_channel(const std::string& name) {
    Channel c;
    c.CHNAME = name;
    c.CHTSET = 0;
    return c;
}

// The error output when the program ends with status 3; the reason for the end is on the console.
const std::string kAbort = "\r\nZOVIVOV ABORTED";

// Limits are tested in pairs, the largest count accepted and one more: 80 and 81 channels, 40 and
// 41 time sets, 45 and 46 SDIST pairs. A count over its limit gives a message and IERR -1. A
// damaged record ends the program with status 3 and a message of the reader, or with status 4 and
// a failure report where the reader prints none.
const ReaderCase kReaderCases[] = {
    {"well formed", nullptr, nullptr, 0, -1, "", ""},
    {"NCHAN 80 accepted",
     [](RunDescription& d) {
         while (d.channels.size() < 80) d.channels.push_back(plain_channel("X"));
     },
     nullptr, 0, -1, "", ""},
    {"NCHAN 81", [](RunDescription& d) { d.NCHAN = 81; }, nullptr, -1, -1, "\r\nMAXC <      81\r\n",
     ""},
    {"NTSET 40 accepted",
     [](RunDescription& d) {
         while (d.timesets.size() < 40) d.timesets.push_back({});
     },
     nullptr, 0, -1, "", ""},
    {"NTSET 41", [](RunDescription& d) { d.NTSET = 41; }, nullptr, -1, -1, "\r\nMAXT <     41\r\n",
     ""},
    {"old RunID", [](RunDescription& d) { d.RUNNUM = 5123; }, nullptr, 0, -1,
     "\r\nNote:  This run has old RunID format.\r\n", ""},
    {"format type 3 reads no parameter records",
     [](RunDescription& d) {
         // `NAUX` promises two records that the file does not have. If the reader looked for them
         // under this format, it would take the SDIST record for the first one and lose its step.
         d.FMTTYP = 3;
         d.NAUX = 2;
         d.aux2.clear();
     },
     nullptr, 0, -1, "\r\nFile format type =       3\r\n", ""},
    {"format type 1",
     [](RunDescription& d) {
         // The format is reported on the console for types 1 and 3, while type 2, used by the
         // sample, is read silently.
         d.FMTTYP = 1;
         d.aux2.clear();
         d.aux1 = {{"P1", val4(1)}, {"P2", val4(2)}};
     },
     nullptr, 0, -1, "\r\nFile format type =       1\r\n", ""},
    {"format 1 with NAUX 81",
     [](RunDescription& d) {
         // All 81 pairs are in the file, so it is the limit that stops the reader and not a short
         // record. The format line comes out before the limit message.
         d.FMTTYP = 1;
         d.aux2.clear();
         d.aux1.assign(81, {"P", val4(1)});
     },
     nullptr, -1, -1, "\r\nFile format type =       1\r\nMAXC <      81\r\n", ""},
    {"format 1 record missing",
     [](RunDescription& d) {
         // The file ends after the header. For this record the end of the file gives the failure
         // report and status 4, unlike a missing time set, which gives a message of the reader and
         // status 3.
         d.FMTTYP = 1;
         d.NAUX = 2;
         d.aux2.clear();
     },
     [](std::vector<Record>& r) { r.resize(1); }, 0, 4, "\r\nFile format type =       1\r\n",
     "\r\nend of file encountered, File=R.PKD, Unit=2, Record=1, Position=1" + kInRDPKD},
    {"format 2 channel beyond NCHAN", [](RunDescription& d) { d.aux2[1].K = 4; }, nullptr, 0, 3,
     "\r\nERROR READING AUX MODELING PARM INPUT.\r\n", kAbort},
    {"format 2 channel 0", [](RunDescription& d) { d.aux2[1].K = 0; }, nullptr, 0, 3,
     "\r\nERROR READING AUX MODELING PARM INPUT.\r\n", kAbort},
    {"format 2 with 10 parameters",
     [](RunDescription& d) {
         // Ten is the largest number of parameters that the reader accepts for one channel.
         d.aux2[0].params.assign(10, {1, 2, val4(3)});
     },
     nullptr, 0, -1, "", ""},
    {"format 2 with 11 parameters",
     [](RunDescription& d) {
         // This record does hold 11 triples, so the limit message appears. When a record claims 11
         // but holds fewer, as in a case below, the damage message comes instead.
         d.aux2[0].params.assign(11, {1, 2, val4(3)});
     },
     nullptr, -1, -1, "\r\nINCREASE MAXAUX TO     11\r\n", ""},
    {"format 2 record shorter than its count", [](RunDescription& d) { d.aux2[0].N = 3; }, nullptr,
     0, 3, "\r\nERROR READING AUX MODELING PARM INPUT.\r\n", kAbort},
    {"format 2 count 11 in a short record is damage first",
     [](RunDescription& d) { d.aux2[0].N = 11; }, nullptr, 0, 3,
     "\r\nERROR READING AUX MODELING PARM INPUT.\r\n", kAbort},
    {"NSDIST 45 accepted",
     [](RunDescription& d) {
         // With 45 pairs the list size also becomes `NSDIST`, since the sample leaves that count
         // unset.
         d.sdist.assign(45, {1, val4(2)});
     },
     nullptr, 0, -1, "", ""},
    {"NSDIST 46",
     [](RunDescription& d) {
         d.sdist.assign(46, {1, val4(2)});
     },
     nullptr, -1, -1, "\r\nMAXSD <      46\r\n", ""},
    {"SDIST record short", [](RunDescription& d) { d.NSDIST = 4; }, nullptr, 0, 3,
     "\r\nERROR READING SDIST\r\n", kAbort},
    {"TIMESET of 400 accepted", [](RunDescription& d) { d.timesets[0].times.assign(400, 10805); },
     nullptr, 0, -1, "", ""},
    {"TIMESET of 401", [](RunDescription& d) { d.timesets[1].times.assign(401, 10805); }, nullptr,
     -1, -1, "\r\nMAXN <     401\r\n", ""},
    {"TIMESET record short", [](RunDescription& d) { d.timesets[1].M = 5; }, nullptr, 0, 3,
     "\r\nERROR READING TIMESET      2, NPT=      5\r\n", kAbort},
    {"TIMESET record missing at the end of the file", nullptr,
     [](std::vector<Record>& r) { drop_after(r, RecordKind::TimeSet, 1); }, 0, 3,
     "\r\nERROR READING TIMESET      2, NPT=      0\r\n", kAbort},
    // A count only partly in the record or the file is not taken: the message shows 0.
    {"TIMESET record holding one byte 04 of its count", nullptr,
     [](std::vector<Record>& r) { find_record(r, RecordKind::TimeSet, 2)->data = {0x04}; }, 0, 3,
     "\r\nERROR READING TIMESET      2, NPT=      0\r\n", kAbort},
    {"TIMESET record holding one byte FF of its count", nullptr,
     [](std::vector<Record>& r) { find_record(r, RecordKind::TimeSet, 2)->data = {0xFF}; }, 0, 3,
     "\r\nERROR READING TIMESET      2, NPT=      0\r\n", kAbort},
    {"file ends after the first byte of a TIMESET count", nullptr,
     [](std::vector<Record>& r) {
         // The last record is reduced to its count, 04 00. Cutting two bytes removes the end of
         // the record and the 00, which leaves a lone 04 that must not be taken as a count of 4.
         drop_after(r, RecordKind::TimeSet, 2);
         r.back().data = {0x04, 0x00};
     },
     // the end of the record (trailer or end byte) and the count's second byte are cut off
     0, 3, "\r\nERROR READING TIMESET      2, NPT=      0\r\n", kAbort, false, 2},
    {"CHUNIT 0", [](RunDescription& d) { d.channels[1].CHUNIT = 0; }, nullptr, 0, -1,
     "\r\nNO2     , UNITS SET TO BLANK\r\n", ""},
    {"CHNPT 400 accepted", [](RunDescription& d) { d.channels[1].values.assign(400, 1.5f); },
     nullptr, 0, -1, "", ""},
    {"CHNPT 401", [](RunDescription& d) { d.channels[1].values.assign(401, 1.5f); }, nullptr, -1,
     -1, "\r\nMAXN <     401\r\n", ""},
    {"file ends inside the channel records", [](RunDescription& d) { d.NCHAN = 4; },
     [](std::vector<Record>& r) { drop_after(r, RecordKind::Channel, 3); }, 0, 3,
     "\r\nERROR READING CHAN INFO       4\r\n", kAbort},
    {"file ends inside a data record", nullptr,
     // the end of the record (trailer or end byte) and two data bytes are cut off
     [](std::vector<Record>& r) { drop_after(r, RecordKind::Data, 2); }, 0, 3,
     "\r\nERROR READING CHAN DATA       2      3NO2     \r\n", kAbort, false, 3},
    {"data record short", [](RunDescription& d) { d.channels[1].CHNPT = 4; }, nullptr, 0, 3,
     "\r\nERROR READING CHAN DATA       2      4NO2     \r\n", kAbort},
    {"flag record short", [](RunDescription& d) { d.channels[0].CHNFLG = 3; }, nullptr, 0, 3,
     "\r\nERROR READING CHAN FLAGS       1\r\n", kAbort},
    {"flag record missing at the end of the file", nullptr,
     [](std::vector<Record>& r) { drop_after(r, RecordKind::Data, 1); }, 0, 3,
     "\r\nERROR READING CHAN FLAGS       1\r\n", kAbort},
    {"NINST 20 accepted", [](RunDescription& d) { d.instruments.resize(20); }, nullptr, 0, -1, "",
     ""},
    {"NINST 21", [](RunDescription& d) { d.instruments.resize(21); }, nullptr, -1, -1,
     "\r\nMAXINST <      21\r\n", ""},
    {"instrument record short", nullptr,
     [](std::vector<Record>& r) { find_record(r, RecordKind::Instrument, 2)->data.resize(65); }, 0,
     3, "\r\nERROR READING INST DATA       2\r\n", kAbort},
    {"header record of 160 bytes", nullptr,
     [](std::vector<Record>& r) { r[0].data.resize(160, 0xFE); }, 0, -1, "", ""},
    {"header record of 149 bytes", nullptr, [](std::vector<Record>& r) { r[0].data.resize(149); },
     0, 4, "", "\r\nrecord too short, File=R.PKD, Unit=2, Record=1, Position=149" + kInRDPKD},
    {"comment record shorter than its length", [](RunDescription& d) { d.comments[0].CMTLEN = 5; },
     nullptr, 0, 4, "", "\r\nrecord too short, File=R.PKD", true},
};

TEST_F(ReaderTest, MessagesAndBranches) {
    for (const ReaderCase& c : kReaderCases) {
        for (const Framed& f : kFramings) {
            SCOPED_TRACE(testing::Message() << c.name << " / " << f.name);
            RunDescription d = sample_run();
            // The order matters: the description is changed, the records are built from it, single
            // records are damaged, the framing is added, and the file is cut last. Damage done
            // before framing gets a valid frame around it, while the cut breaks the frame itself.
            if (c.change) c.change(d);
            std::vector<Record> recs = build_records(d);
            if (c.damage) c.damage(recs);
            Bytes file = assemble(recs, f.options);
            file.resize(file.size() - static_cast<std::size_t>(c.cut));
            const Outcome o = read(file);
            EXPECT_EQ(o.code, c.code);
            // IERR has a meaning only if the reader returned; after a program end it is not
            // compared.
            if (c.code == -1) {
                EXPECT_EQ(o.ierr, c.ierr);
            }
            EXPECT_EQ(o.out, c.out);
            // For these cases the start of the report and its routine chain are checked, and the
            // details between them are left open.
            if (c.err_prefix) {
                EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
                EXPECT_TRUE(o.err.ends_with(kInRDPKD)) << o.err;
            } else {
                EXPECT_EQ(o.err, c.err);
            }
            // After IERR = -1 the run data file stays open; after 0 it is closed.
            if (c.code == -1) {
                EXPECT_EQ(o.unit_open_after, c.ierr != 0);
            }
        }
    }
}

TEST_F(ReaderTest, EmptyFileGivesTheFailureReport) {
    // At the end of the file the report gives the number of the last record read: 0 here, and 1 in
    // the case where the header alone is present.
    const Outcome o = read({});
    EXPECT_EQ(o.code, 4);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "\r\nend of file encountered, File=R.PKD, Unit=2, Record=0, Position=1" + kInRDPKD);
}

TEST_F(ReaderTest, EndTimeAndOldRunIdentifiers) {
    struct ClockCase {
        int32_t clkb, expect;
    };
    // An end time becomes 0 when its last four digits exceed 2359: 52400 leaves 2400 and 12360
    // leaves 2360, so both are cleared. 1275 is kept, since the four digits are compared as one
    // number and the minutes are not tested by themselves. A negative time has a negative
    // remainder and is kept too.
    const ClockCase clocks[] = {{52359, 52359}, {52400, 0}, {12360, 0}, {1275, 1275},
                                {2400, 0},      {-5, -5},   {0, 0},     {-12400, -12400}};
    for (const ClockCase& c : clocks) {
        RunDescription d = sample_run();
        d.CLKB = c.clkb;
        const Outcome o = read(write_pkd(d));
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(g_run.RUNHDR.CLKB, c.expect) << c.clkb;
    }
    struct RunCase {
        int32_t runnum, expect;
        bool note;
    };
    // Below 10000 the number is split at the thousands and spread out: 5123 becomes 5 * 10000 +
    // 123 = 50123, and 999 stays 999 because its thousands part is 0. Division truncates toward
    // zero, so -5123 gives -50123. For `INT32_MIN` the product exceeds 32 bits, and the expected
    // value is worked out in unsigned arithmetic, where wrapping is defined.
    const RunCase runs[] = {
        {5123, 50123, true},
        {10000, 10000, false},
        {999, 999, true},
        {0, 0, true},
        {9999, 90999, true},
        {-5123, -50123, true},
        {INT32_MIN, static_cast<int32_t>(static_cast<uint32_t>(-2147483) * 10000u - 648u), true}};
    for (const RunCase& c : runs) {
        RunDescription d = sample_run();
        d.RUNNUM = c.runnum;
        const Outcome o = read(write_pkd(d));
        EXPECT_EQ(o.out, c.note ? "\r\nNote:  This run has old RunID format.\r\n" : "");
        EXPECT_EQ(g_run.RUNHDR.RUNNUM, c.expect) << c.runnum;
    }
}

TEST_F(ReaderTest, ChannelRepairs) {
    RunDescription d = sample_run();
    // A `CHUNIT` of 0 is replaced by 8 and reported on the console. A `CHW16` of 0 is replaced by
    // -9999 without a message, which is why the expected output names each channel just once.
    d.channels[1].CHUNIT = 0;
    d.channels[1].CHW16 = 0;
    d.channels[2].CHUNIT = 0;
    const Outcome o = read(write_pkd(d));
    EXPECT_EQ(o.out, "\r\nNO2     , UNITS SET TO BLANK\r\nEMPTY   , UNITS SET TO BLANK\r\n");
    EXPECT_EQ(g_run.CHANTAB.CHUNIT(2), 8);
    EXPECT_EQ(g_run.CHANTAB.CHUNIT(3), 8);
    EXPECT_EQ(g_run.CHANTAB.CHW16(2), -9999);
    // A value that is not 0 passes through unchanged.
    EXPECT_EQ(g_run.CHANTAB.CHW16(1), 16);
}

// A later pair for a point wins; pairs outside 1..CHNPT and beyond the 100th are ignored;
// points without a pair are blank, points beyond CHNPT stay zero.
TEST_F(ReaderTest, FlagPairs) {
    RunDescription d = sample_run();
    Channel& c = d.channels[0];
    // The channel has five points. Points 0, -1, 6 and 400 lie outside them and are ignored, and
    // "BB" replaces the earlier "AA" at point 3.
    c.flags = {{3, "AA"}, {0, "ZZ"}, {-1, "ZZ"}, {6, "ZZ"}, {400, "ZZ"}, {3, "BB"}};
    Channel& n = d.channels[1];
    // One hundred pairs for point 1 fill the limit. The 101st would change that same point to "LT"
    // and the 102nd would set point 2, so "F1" and a blank in the result show that both were left
    // out.
    n.flags.assign(100, {1, "F1"});
    n.flags.push_back({1, "LT"});  // the 101st pair
    n.flags.push_back({2, "LT"});
    for (const Framed& f : kFramings) {
        SCOPED_TRACE(f.name);
        const Outcome o = read(write_pkd(d, f.options));
        ASSERT_EQ(o.ierr, 0);
        EXPECT_EQ(o.out, "");
        const char* expect[] = {"  ", "  ", "BB", "  ", "  "};
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(str(g_run.CHFLAG(j, 1).view()), expect[j - 1]);
        // Covers points 6 to 400, where the ignored pairs for 6 and 400 would otherwise show up.
        EXPECT_TRUE(all_zero(&g_run.CHFLAG(6, 1), 2 * (MAXN - 5)));
        // Ignored pairs still count: all six stay in `CHNFLG`. The count changes only when it is
        // above the limit, as for channel 2, where 102 becomes `MAXFLG`.
        EXPECT_EQ(g_run.CHANTAB.CHNFLG(1), 6);
        EXPECT_EQ(str(g_run.CHFLAG(1, 2).view()), "F1");
        EXPECT_EQ(str(g_run.CHFLAG(2, 2).view()), "  ");
        EXPECT_EQ(g_run.CHANTAB.CHNFLG(2), MAXFLG);
        // The records after the clipped flag record are read in step.
        EXPECT_EQ(str(g_run.CHANTAB.CHNAME(3).view()), "EMPTY   ");
        EXPECT_EQ(g_run.INSTTAB.INSTID(2), -202);
        EXPECT_EQ(g_run.RUNHDR.NCOMM, 3);
    }
}

// Negative counts still have their record, from which nothing is taken.
TEST_F(ReaderTest, NegativeCountsSkipTheirRecords) {
    RunDescription d = sample_run();
    // The counts alone are changed and the lists behind them stay, so the reader has to pass over
    // these records without storing anything from them.
    d.timesets[1].M = -3;
    d.channels[0].CHNPT = -2;
    d.channels[0].CHNFLG = -1;
    d.aux2[1].N = -4;
    const Outcome o = read(write_pkd(d));
    ASSERT_EQ(o.ierr, 0);
    // The negative count itself is kept in the run record, so code that uses it must not assume
    // that counts are 0 or more.
    EXPECT_EQ(g_run.TSETTAB.TSNPT(2), -3);
    EXPECT_TRUE(all_zero(&g_run.TSETTAB.TSTIME(1, 2), 4 * MAXN));
    EXPECT_EQ(g_run.CHANTAB.CHNPT(1), -2);
    EXPECT_EQ(g_run.CHANTAB.CHNFLG(1), -1);
    EXPECT_TRUE(all_zero(&g_run.CHVAL(1, 1), 4 * MAXN));
    EXPECT_TRUE(all_zero(&g_run.CHFLAG(1, 1), 2 * MAXN));
    EXPECT_EQ(g_run.CHANTAB.NAUXC(3), -4);
    EXPECT_TRUE(all_zero(&g_run.CHANTAB.AUXA(1, 3), 2 * MAXAUX));
    // Channel 2 comes after the skipped records of channel 1, so correct values here show that the
    // reader is still in step.
    EXPECT_EQ(g_run.CHANTAB.CHNPT(2), 3);
    EXPECT_EQ(g_run.CHVAL(3, 2), 3.0f);
    EXPECT_EQ(g_run.RUNHDR.NCOMM, 3);
}

// Format 1: the pairs fill CHNAME and CHV21 of channels 1..NAUX; channel records then refill
// 1..NCHAN, so only the pairs beyond NCHAN remain; NAUXC is 0 everywhere.
TEST_F(ReaderTest, FormatOneParametersBeyondNCHAN) {
    RunDescription d = sample_run();
    d.FMTTYP = 1;
    d.aux2.clear();
    // Five pairs against three channels leave pairs 4 and 5 as the ones that no channel record
    // overwrites.
    for (int i = 1; i <= 5; ++i) d.aux1.push_back({"PAIR" + std::to_string(i), val4(100 + i)});
    const Outcome o = read(write_pkd(d));
    ASSERT_EQ(o.ierr, 0);
    // Channel 1 shows the name and value of its own channel record, which is read after the
    // parameter pairs.
    EXPECT_EQ(str(g_run.CHANTAB.CHNAME(1).view()), "O3      ");
    EXPECT_EQ(g_run.CHANTAB.CHV21(1), val4(21));
    EXPECT_EQ(str(g_run.CHANTAB.CHNAME(4).view()), "PAIR4   ");
    EXPECT_EQ(str(g_run.CHANTAB.CHNAME(5).view()), "PAIR5   ");
    EXPECT_EQ(g_run.CHANTAB.CHV21(5), val4(105));
    EXPECT_TRUE(all_zero(&g_run.CHANTAB.CHNAME(6), 8 * (MAXC - 5)));
    for (int i = 1; i <= MAXC; ++i) EXPECT_EQ(g_run.CHANTAB.NAUXC(i), 0);
}

// The second record for a channel sets NAUXC to its own count and overwrites parameters 1 to
// that count; later parameters keep the first record's values.
TEST_F(ReaderTest, TwoFormatTwoRecordsForOneChannel) {
    RunDescription d = sample_run();
    // The second record is shorter than the first on purpose, so that parameter 3 shows what
    // happens to values beyond the new count.
    d.aux2 = {{2, std::nullopt, {{1, 1, val4(1)}, {2, 2, val4(2)}, {3, 3, val4(3)}}},
              {2, std::nullopt, {{9, 9, val4(9)}, {8, 8, val4(8)}}}};
    const Outcome o = read(write_pkd(d));
    ASSERT_EQ(o.ierr, 0);
    const auto& c = g_run.CHANTAB;
    EXPECT_EQ(c.NAUXC(2), 2);
    EXPECT_EQ(c.AUXA(1, 2), 9);
    EXPECT_EQ(c.AUXB(2, 2), 8);
    EXPECT_EQ(c.AUXV(2, 2), val4(8));
    // `NAUXC` is 2 by now, so this third parameter is a leftover; code that uses the table has to
    // go by the count.
    EXPECT_EQ(c.AUXA(3, 2), 3);
    EXPECT_EQ(c.AUXV(3, 2), val4(3));
    EXPECT_EQ(c.NAUXC(1), 0);
}

// Entries beyond the counts keep the start state: every byte of channels 4..80 is zero.
TEST_F(ReaderTest, ChannelsBeyondNCHANStayZero) {
    const Outcome o = read(write_pkd(sample_run()));
    ASSERT_EQ(o.ierr, 0);
    const auto& c = g_run.CHANTAB;
    // Takes entries 4 to `MAXC`, 77 of them, as one block of bytes. The entry size comes from the
    // table, so words, 4-byte values and names can share the check.
    const auto rest = [](const auto& table) {
        return all_zero(&table(4), sizeof(table(4)) * (MAXC - 3));
    };
    EXPECT_TRUE(rest(c.CHW01) && rest(c.CHINST) && rest(c.CHTSET) && rest(c.CHV21) &&
                rest(c.CHV22) && rest(c.CHNAME) && rest(c.CHW15) && rest(c.CHW16) &&
                rest(c.CHV19) && rest(c.CHV18) && rest(c.CHV20) && rest(c.CHPRI) &&
                rest(c.CHUNIT) && rest(c.CHW12) && rest(c.CHW13) && rest(c.CHNPT) &&
                rest(c.CHNFLG) && rest(c.CHW09) && rest(c.CHW10) && rest(c.CHW11) &&
                rest(c.CHW07) && rest(c.CHSIDE) && rest(c.CHW17) && rest(c.NAUXC));
    EXPECT_TRUE(all_zero(&c.AUXA(1, 4), 2 * MAXAUX * (MAXC - 3)));
    EXPECT_TRUE(all_zero(&g_run.CHVAL(1, 4), 4 * MAXN * (MAXC - 3)));
    // Flags can be checked from channel 3 on, because that channel has no points and so gets no
    // blanks either.
    EXPECT_TRUE(all_zero(&g_run.CHFLAG(1, 3), 2 * MAXN * (MAXC - 2)));  // channel 3: CHNPT 0
    // The sample has two instruments, so entries 3 to 20 must be untouched: 18 entries of 2 bytes.
    EXPECT_TRUE(all_zero(&g_run.INSTTAB.INSTID(3), 2 * (MAXINST - 2)));
}

// Comment texts are clipped to 0..80 characters; the end of the file ends the comments, also
// inside a record; the file's own comment count is replaced by the number copied.
TEST_F(ReaderTest, Comments) {
    RunDescription d = sample_run();
    // Deliberately wrong: the header count must not limit the copying, and the number of comments
    // copied takes its place.
    d.NCOMM = 77;
    const std::string long_text(85, 'L');
    // The stored length decides, not the bytes present: length 0 with text behind it gives the
    // line "A", and -4 is treated as 0 and gives "C". The 85-character text is cut to 80, while
    // the one of exactly 80 comes through whole.
    d.comments = {{'A', 0, "ignored"},
                  {'B', std::nullopt, long_text},
                  {'C', -4, "zz"},
                  {'D', std::nullopt, std::string(80, 'x')},
                  {'E', std::nullopt, "cut off"}};
    for (const Framed& f : kFramings) {
        SCOPED_TRACE(f.name);
        Bytes file = write_pkd(d, f.options);
        // The cut takes the end of the record and the last two characters of "cut off". The
        // comment is then dropped as a whole, not written in part, and four remain.
        file.resize(file.size() - 3);  // the last record loses its end
        const Outcome o = read(file);
        ASSERT_EQ(o.code, -1);
        EXPECT_EQ(o.ierr, 0);
        EXPECT_EQ(o.comments,
                  "A\r\nB " + std::string(80, 'L') + "\r\nC\r\nD " + std::string(80, 'x') + "\r\n");
        EXPECT_EQ(g_run.RUNHDR.NCOMM, 4);
    }
    // A marked record that lacks only its end byte counts as end of file.
    d.comments = {{'A', std::nullopt, "one"}, {'B', std::nullopt, "two"}};
    // All of the text "two" is still in the file here. Without its end byte the record isn't
    // complete, so this comment isn't copied either.
    Bytes file = write_pkd(d, {Framing::Marked, 0});
    file.pop_back();
    Outcome o = read(file);
    EXPECT_EQ(o.comments, "A one\r\n");
    EXPECT_EQ(g_run.RUNHDR.NCOMM, 1);
    // A file that ends right after the last instrument record has no comments.
    d.comments.clear();
    o = read(write_pkd(d));
    EXPECT_EQ(o.ierr, 0);
    EXPECT_EQ(o.comments, "");
    // `NCOMM` in the header is still 77 at this point, so 0 shows that the count is replaced even
    // when there is no comment to copy.
    EXPECT_EQ(g_run.RUNHDR.NCOMM, 0);
}

}  // namespace
