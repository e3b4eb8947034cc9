// Tests of unformatted records of a run data file: the signature byte taken by the open,
// the marked framing (end byte 0xFE, escape byte 0xFC) and the counted framing (length
// header and trailer), short and long records, and where end of file is met.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "recio/Item.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "tests/support/recio_fixture.h"

namespace {

using Bytes = std::string;  // raw bytes

constexpr int16_t RUN = 2;

Bytes hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b += static_cast<char>(x);
    return b;
}

// Marked framing: 0xFC and 0xFE are escaped by 0xFC, the record ends with 0xFE.
Bytes marked(const Bytes& data) {
    Bytes r;
    for (char c : data) {
        auto u = static_cast<unsigned char>(c);
        if (u == 0xFC || u == 0xFE) r += '\xFC';
        r += c;
    }
    return r + '\xFE';
}

std::size_t size_for(uint32_t t) {
    return t < 0x40 ? 1 : t < 0x4000 ? 2 : t < 0x400000 ? 3 : 4;
}

// Counted framing with an n-byte header (0: the smallest that holds L).
Bytes counted(const Bytes& data, std::size_t n = 0) {
    uint32_t L = static_cast<uint32_t>(data.size());
    if (n == 0) n = size_for(L);
    uint32_t h = L * 4 + static_cast<uint32_t>(n - 1);
    Bytes r;
    for (std::size_t k = 0; k < n; ++k) r += static_cast<char>((h >> (8 * k)) & 0xFF);
    r += data;
    uint32_t t = static_cast<uint32_t>(n) + L;
    std::size_t m = size_for(t);
    uint32_t tv = t * 4 + static_cast<uint32_t>(m - 1);
    for (std::size_t k = m; k-- > 0;) r += static_cast<char>((tv >> (8 * k)) & 0xFF);
    return r;
}

Bytes pattern(std::size_t n, int seed) {
    Bytes b;
    for (std::size_t k = 0; k < n; ++k)
        b += static_cast<char>((k * 37 + static_cast<std::size_t>(seed)) & 0xFF);
    return b;
}

const Bytes kComment = hex({0x43, 0x03, 0x00, 0x61, 0x62, 0x63});

// More bytes than the input window of a run data file holds: a record of this size needs
// further reads after the open.
constexpr std::size_t PAST_WINDOW = recio::RUN_WINDOW + 100000;

// Where the unit's bytes come from: a file opened by name, or the same bytes in memory.
enum class Source { File, Memory };
constexpr Source SOURCES[] = {Source::File, Source::Memory};
const char* source_name(Source s) {
    return s == Source::File ? "file" : "memory";
}

class Unformatted : public testing_support::RecioDir {
protected:
    int16_t open_pkd(const Bytes& file, Source from = Source::File) {
        if (from == Source::Memory) {
            memory_ = file;
            return recio::attach(
                RUN, {reinterpret_cast<const uint8_t*>(memory_.data()), memory_.size()}, "R.PKD");
        }
        write_file("R.PKD", file);
        return recio::open(
            RUN, {.file = "R.PKD", .status = "OLD", .form = "UNFORMATTED", .action = "READ"});
    }
    // Reads one record as n raw bytes.
    static int16_t read_raw(std::size_t n, Bytes* got = nullptr) {
        Bytes b(n, '\0');
        recio::RecordReader r(RUN);
        r.transfer(recio::bytes(b.data(), static_cast<int32_t>(n)));
        int16_t st = r.end();
        if (got) *got = b;
        return st;
    }
    // Reads one comment record: lead character, length, that many text bytes.
    static int16_t read_comment(char& c, int16_t& len, Bytes& text) {
        char buf[80] = {};
        recio::RecordReader r(RUN);
        r.transfer(recio::bytes(&c, 1));
        r.transfer(recio::into(len));
        r.transfer(recio::bytes(buf, len > 0 && len <= 80 ? len : 0));
        int16_t st = r.end();
        text.assign(buf, len > 0 && len <= 80 ? static_cast<std::size_t>(len) : 0);
        return st;
    }
    Bytes memory_;  // the bytes of a unit attached to memory

    static void expect_comment_abc() {
        char c = 0;
        int16_t len = 0;
        Bytes text;
        ASSERT_EQ(read_comment(c, len, text), 0);
        EXPECT_EQ(c, 0x43);
        EXPECT_EQ(len, 3);
        EXPECT_EQ(text, "abc");
    }
};

TEST(FramingEncoders, MatchTheWorkedExamples) {
    EXPECT_EQ(marked(kComment), hex({0x43, 0x03, 0x00, 0x61, 0x62, 0x63, 0xFE}));
    EXPECT_EQ(counted(kComment), hex({0x18, 0x43, 0x03, 0x00, 0x61, 0x62, 0x63, 0x1C}));
    EXPECT_EQ(counted(kComment, 4),
              hex({0x1B, 0x00, 0x00, 0x00, 0x43, 0x03, 0x00, 0x61, 0x62, 0x63, 0x28}));
    Bytes h = counted(pattern(150, 1));
    EXPECT_EQ(h.substr(0, 2), hex({0x59, 0x02}));
    EXPECT_EQ(h.substr(152), hex({0x02, 0x61}));
    Bytes c = counted(pattern(62, 2));
    EXPECT_EQ(c.substr(0, 1), hex({0xF8}));
    EXPECT_EQ(c.substr(63), hex({0xFC}));
    EXPECT_EQ(marked(hex({0xFE, 0x00})), hex({0xFC, 0xFE, 0x00, 0xFE}));
}

// ---------------------------------------------------------------- worked examples

TEST_F(Unformatted, CommentRecordInEveryFraming) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"marked",
         "\xFC" + hex({0x43, 0x03, 0x00, 0x61, 0x62, 0x63, 0xFE, 0xFC, 0xFE, 0x00, 0xFE})},
        {"counted, 1-byte header",
         "\xFD" + hex({0x18, 0x43, 0x03, 0x00, 0x61, 0x62, 0x63, 0x1C, 0x08, 0xFE, 0x00, 0x0C})},
        {"counted, 4-byte header", "\xFD" + hex({0x1B, 0x00, 0x00, 0x00, 0x43, 0x03, 0x00, 0x61,
                                                 0x62, 0x63, 0x28, 0x08, 0xFE, 0x00, 0x0C})},
        {"counted, 2-byte header", "\xFD" + counted(kComment, 2) + counted(hex({0xFE, 0x00}))},
        {"counted, 3-byte header", "\xFD" + counted(kComment, 3) + counted(hex({0xFE, 0x00}), 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recio::reset();
        ASSERT_EQ(open_pkd(c.file), 0);
        expect_comment_abc();
        int16_t v = 0;
        EXPECT_EQ(recio::read_record(RUN, v), 0);
        EXPECT_EQ(v, 254);
        EXPECT_LT(recio::read_record(RUN, v), 0);
        EXPECT_EQ(recio::close(RUN), 0);
    }
}

TEST_F(Unformatted, HeaderAndChannelRecordsCounted) {
    Bytes header = pattern(150, 3), channel = pattern(62, 4);
    ASSERT_EQ(open_pkd("\xFD" + counted(header) + counted(channel) + counted(kComment)), 0);
    Bytes got;
    EXPECT_EQ(read_raw(150, &got), 0);
    EXPECT_EQ(got, header);
    EXPECT_EQ(read_raw(62, &got), 0);
    EXPECT_EQ(got, channel);
    expect_comment_abc();
    EXPECT_LT(read_raw(1), 0);
}

TEST_F(Unformatted, MarkedDataWithEscapeEndAndSignatureBytes) {
    Bytes data = hex({0xFC, 0xFD, 0xFE, 0x01, 0xFD, 0xFE, 0xFC});
    // The fifth byte is stored escaped (FC FD), which a writer need not do but a reader
    // must accept; the second is stored unescaped.
    Bytes stored =
        hex({0xFC, 0xFC, 0xFD, 0xFC, 0xFE, 0x01, 0xFC, 0xFD, 0xFC, 0xFE, 0xFC, 0xFC, 0xFE});
    ASSERT_EQ(open_pkd("\xFC" + stored + marked(kComment)), 0);
    Bytes got;
    EXPECT_EQ(read_raw(data.size(), &got), 0);
    EXPECT_EQ(got, data);  // 0xFC 0xFD read as 0xFD, an unescaped 0xFD as itself
    expect_comment_abc();
}

TEST_F(Unformatted, CountedDataIsNotEscaped) {
    Bytes data = hex({0xFC, 0xFE, 0xFD, 0xFC});
    ASSERT_EQ(open_pkd("\xFD" + counted(data) + counted(kComment)), 0);
    Bytes got;
    EXPECT_EQ(read_raw(4, &got), 0);
    EXPECT_EQ(got, data);
    expect_comment_abc();
}

TEST_F(Unformatted, NumbersAreLittleEndian) {
    Bytes data = hex({0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0xC0, 0x3F});
    for (const Bytes& file : {"\xFC" + marked(data), "\xFD" + counted(data)}) {
        recio::reset();
        ASSERT_EQ(open_pkd(file), 0);
        int16_t a = 0, b = 0;
        int32_t c = 0;
        float d = 0;
        EXPECT_EQ(recio::read_record(RUN, a, b, c, d), 0);
        EXPECT_EQ(a, 0x1234);
        EXPECT_EQ(b, -2);
        EXPECT_EQ(c, 0x12345678);
        EXPECT_EQ(d, 1.5f);
        EXPECT_EQ(recio::close(RUN), 0);
    }
}

TEST_F(Unformatted, CountFollowedByThatManyValues) {
    // A time set record: M, then M clock values.
    Bytes data =
        hex({0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xA0, 0x86, 0x01, 0x00});
    for (const Bytes& file : {"\xFC" + marked(data), "\xFD" + counted(data)}) {
        recio::reset();
        ASSERT_EQ(open_pkd(file), 0);
        int16_t m = 0;
        int32_t times[400] = {};
        recio::RecordReader r(RUN);
        r.transfer(recio::into(m));
        r.transfer(recio::array(times, m));
        EXPECT_EQ(r.end(), 0);
        EXPECT_EQ(m, 3);
        EXPECT_EQ(times[0], 1);
        EXPECT_EQ(times[1], 2);
        EXPECT_EQ(times[2], 100000);
        EXPECT_EQ(times[3], 0);
    }
}

// ---------------------------------------------------------------- header sizes

TEST_F(Unformatted, TrailerSizeComesFromHeaderPlusLength) {
    // L = 60 with a 4-byte header: T = 64 needs a 2-byte trailer (01 01), where a 1-byte
    // header would give T = 61 and a 1-byte trailer.
    Bytes data = pattern(60, 5);
    Bytes rec = counted(data, 4);
    ASSERT_EQ(rec.substr(0, 4), hex({0xF3, 0x00, 0x00, 0x00}));
    ASSERT_EQ(rec.substr(64), hex({0x01, 0x01}));
    Bytes big = pattern(70, 6);  // 2-byte header 19 01, trailer 01 21
    ASSERT_EQ(counted(big).substr(0, 2), hex({0x19, 0x01}));
    ASSERT_EQ(counted(big).substr(72), hex({0x01, 0x21}));
    ASSERT_EQ(open_pkd("\xFD" + rec + counted(kComment, 4) + counted(big) + counted(kComment)), 0);
    Bytes got;
    EXPECT_EQ(read_raw(60, &got), 0);
    EXPECT_EQ(got, data);
    expect_comment_abc();
    EXPECT_EQ(read_raw(3, &got), 0);  // part of the 70 bytes; the rest and the trailer skipped
    EXPECT_EQ(got, big.substr(0, 3));
    expect_comment_abc();
    EXPECT_LT(read_raw(1), 0);
}

TEST_F(Unformatted, LargeCountedRecordWithThreeByteTrailer) {
    Bytes data = pattern(20000, 7);  // T = 20003: 3-byte header and trailer
    ASSERT_EQ(open_pkd("\xFD" + counted(data) + counted(kComment)), 0);
    Bytes got;
    EXPECT_EQ(read_raw(20000, &got), 0);
    EXPECT_EQ(got, data);
    expect_comment_abc();
}

// ---------------------------------------------------------------- long and short records

TEST_F(Unformatted, LongerRecordIsSkippedToItsEnd) {
    // Header record of 160 bytes read as 150, with escaped bytes in the skipped tail.
    Bytes header =
        pattern(150, 8) + hex({0xFE, 0xFC, 0xFE, 0x00, 0xFE, 0xFE, 0xFC, 0x01, 0x02, 0xFE});
    for (const Bytes& file :
         {"\xFC" + marked(header) + marked(kComment), "\xFD" + counted(header) + counted(kComment),
          "\xFD" + counted(header, 4) + counted(kComment)}) {
        recio::reset();
        ASSERT_EQ(open_pkd(file), 0);
        Bytes got;
        EXPECT_EQ(read_raw(150, &got), 0);
        EXPECT_EQ(got, header.substr(0, 150));
        expect_comment_abc();
        EXPECT_LT(read_raw(1), 0);
    }
}

TEST_F(Unformatted, ShorterRecordIsShortInBothFramings) {
    Bytes header149 = pattern(149, 9);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"marked, 149 of 150", "\xFC" + marked(header149) + marked(kComment)},
        {"counted, 149 of 150", "\xFD" + counted(header149) + counted(kComment)},
        {"counted 4-byte header, 149 of 150", "\xFD" + counted(header149, 4) + counted(kComment)},
        {"marked, empty record", "\xFC" + marked("")},
        {"counted, empty record", "\xFD" + counted("")},
        // The last field reaches past the record even though the file holds more bytes.
        {"counted, followed by more records",
         "\xFD" + counted(header149) + counted(pattern(200, 1))},
        // The record is last and the file ends with it: still short, not end of file.
        {"counted, last record", "\xFD" + counted(header149)},
        {"marked, last record", "\xFC" + marked(header149)},
        // The file ends right after the data bytes: the field lies beyond L, so it is short.
        {"counted, trailer missing", "\xFD" + counted(header149).substr(0, 151)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recio::reset();
        ASSERT_EQ(open_pkd(c.file), 0);
        EXPECT_EQ(read_raw(150), recio::SHORT_RECORD);
    }
}

TEST_F(Unformatted, ShortRecordLeavesLaterItemsUntouched) {
    Bytes data = hex({0x01, 0x00, 0x02});
    for (const Bytes& file : {"\xFC" + marked(data), "\xFD" + counted(data)}) {
        recio::reset();
        ASSERT_EQ(open_pkd(file), 0);
        int16_t a = 0, c = 77;
        int32_t b = 77;
        EXPECT_EQ(recio::read_record(RUN, a, b, c), recio::SHORT_RECORD);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(c, 77);
    }
}

TEST_F(Unformatted, CountedFieldBeyondLengthIsShortBeforeAnyByteIsRead) {
    // L = 2 but an int32 is expected: short, whatever follows (here a 0xFE-free tail).
    ASSERT_EQ(
        open_pkd("\xFD" + counted(hex({0x05, 0x00})) + counted(hex({0x07, 0x00, 0x00, 0x00}))), 0);
    int32_t v = 0;
    EXPECT_EQ(recio::read_record(RUN, v), recio::SHORT_RECORD);
}

// ---------------------------------------------------------------- end of file

TEST_F(Unformatted, EndOfFileInsideHeaderDataOrTrailer) {
    Bytes c1 = counted(kComment), c4 = counted(kComment, 4), m = marked(kComment);
    Bytes big = counted(pattern(70, 3));
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"counted, no record", "\xFD"},
        {"marked, no record", "\xFC"},
        {"counted, inside the 4-byte header", "\xFD" + c4.substr(0, 2)},
        {"counted, inside the data", "\xFD" + c1.substr(0, 3)},
        {"counted, trailer missing", "\xFD" + c1.substr(0, 7)},
        {"counted, 4-byte header, trailer missing", "\xFD" + c4.substr(0, 10)},
        {"marked, inside the data", "\xFC" + m.substr(0, 3)},
        {"marked, end byte missing", "\xFC" + m.substr(0, 6)},
        // A field within L that the file cuts off: end of file, not short.
        {"counted, field within L cut off", "\xFD" + hex({0x18, 0x43, 0x03})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recio::reset();
        ASSERT_EQ(open_pkd(c.file), 0);
        char ch = 0;
        int16_t len = 0;
        Bytes text;
        int16_t st = read_comment(ch, len, text);
        EXPECT_LT(st, 0);
        EXPECT_EQ(st, recio::END_OF_FILE);
    }
    // A 2-byte trailer of which one byte is left.
    recio::reset();
    ASSERT_EQ(open_pkd("\xFD" + big.substr(0, big.size() - 1)), 0);
    EXPECT_EQ(read_raw(70), recio::END_OF_FILE);
    // Skipping the long tail of a record runs into the end of the file.
    recio::reset();
    ASSERT_EQ(open_pkd("\xFD" + big.substr(0, 40)), 0);
    EXPECT_EQ(read_raw(10), recio::END_OF_FILE);
    recio::reset();
    ASSERT_EQ(open_pkd("\xFC" + marked(pattern(70, 3)).substr(0, 40)), 0);
    EXPECT_EQ(read_raw(10), recio::END_OF_FILE);
}

// A transfer that fails leaves its item as it was, however much of the field was there:
// the bytes already read are not stored. Fields larger than the input window and than the
// reader's fixed scratch area included.
TEST_F(Unformatted, AFailedFieldLeavesItsItemAsItWas) {
    struct Case {
        const char* name;
        Bytes file;
        std::size_t size;
        int16_t status;
        bool read_fails = false;  // the first read after the open fails
    };
    const Bytes big = counted(pattern(PAST_WINDOW, 4));
    const Case cases[] = {
        {"marked, one byte of two, then the end byte", "\xFC" + hex({0x04, 0xFE}), 2,
         recio::SHORT_RECORD},
        {"marked, FF of two bytes, then the end byte", "\xFC" + hex({0xFF, 0xFE}), 2,
         recio::SHORT_RECORD},
        {"marked, the file ends after one byte", "\xFC" + hex({0x04}), 2, recio::END_OF_FILE},
        {"marked, the file ends inside an escape", "\xFC" + hex({0x04, 0xFC}), 2,
         recio::END_OF_FILE},
        {"marked, three of four bytes with an escaped one", "\xFC" + marked(hex({1, 0xFC, 3})), 4,
         recio::SHORT_RECORD},
        {"counted, length 2, the file ends after one byte", "\xFD" + hex({0x08, 0x04}), 2,
         recio::END_OF_FILE},
        {"counted, 40000 bytes cut at 30000", "\xFD" + counted(pattern(40000, 1)).substr(0, 30003),
         40000, recio::END_OF_FILE},
        {"marked, 30000 bytes with escapes where 40000 are read",
         "\xFC" + marked(pattern(30000, 2)), 40000, recio::SHORT_RECORD},
        {"counted, a read error past the first window", "\xFD" + big, PAST_WINDOW,
         recio::READ_ERROR, true},
        {"marked, a read error past the first window", "\xFC" + marked(pattern(PAST_WINDOW, 4)),
         PAST_WINDOW, recio::READ_ERROR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recio::reset();
        ASSERT_EQ(open_pkd(c.file), 0);
        Bytes item(c.size, 'Z');
        if (c.read_fails) recio::sys::arm(1, EIO);
        recio::RecordReader r(RUN);
        r.transfer(recio::bytes(item.data(), static_cast<int32_t>(c.size)));
        EXPECT_EQ(r.end(), c.status);
        recio::sys::arm(0, 0);
        EXPECT_EQ(item, Bytes(c.size, 'Z'));
    }
}

// ---------------------------------------------------------------- the open

TEST_F(Unformatted, BadSignatureFailsTheOpen) {
    for (const Bytes& file : {Bytes("A"), hex({0xFE, 0x00, 0xFE}), hex({0x00}), Bytes("\r\n")}) {
        recio::reset();
        EXPECT_GT(open_pkd(file), 0);
        EXPECT_FALSE(recio::is_connected(RUN));
    }
}

TEST_F(Unformatted, EmptyFileOpensAndReadsEndOfFile) {
    ASSERT_EQ(open_pkd(""), 0);
    EXPECT_TRUE(recio::is_connected(RUN));
    int16_t v = 0;
    EXPECT_EQ(recio::read_record(RUN, v), recio::END_OF_FILE);
    EXPECT_EQ(recio::close(RUN), 0);
}

TEST_F(Unformatted, TextStatementsOnAnUnformattedUnitFail) {
    ASSERT_EQ(open_pkd("\xFC" + marked(kComment)), 0);
    recio::Text<8> t;
    EXPECT_GT(recio::read(RUN, "(A)", t), 0);
}

// ---------------------------------------------------------------- the input window

// A file larger than the input window: records before it, across its edge (an escape pair or
// a counted header split there included) and after it read the same, whatever their length.
TEST_F(Unformatted, RecordsAcrossTheEdgeOfTheInputWindow) {
    std::vector<Bytes> records;
    std::size_t total = 0;
    for (int k = 0; total < 2 * PAST_WINDOW; ++k) {
        // Lengths 0 to 400 and one in 97 a long record; every byte value, 0xFC and 0xFE
        // included, at every place.
        const std::size_t n = k % 97 == 0 ? 70000 + static_cast<std::size_t>(k) : (k * 7) % 401;
        records.push_back(pattern(n, k));
        total += n;
    }
    for (const auto& [marked_framing, from] :
         {std::pair{true, Source::File}, std::pair{false, Source::File},
          std::pair{true, Source::Memory}, std::pair{false, Source::Memory}}) {
        SCOPED_TRACE(std::string(marked_framing ? "marked, " : "counted, ") + source_name(from));
        recio::reset();
        Bytes file(1, marked_framing ? '\xFC' : '\xFD');
        for (const Bytes& r : records) file += marked_framing ? marked(r) : counted(r);
        ASSERT_EQ(open_pkd(file, from), 0);
        for (std::size_t k = 0; k < records.size(); ++k) {
            Bytes got;
            ASSERT_EQ(read_raw(records[k].size(), &got), 0) << "record " << k + 1;
            ASSERT_EQ(got, records[k]) << "record " << k + 1;
        }
        Bytes none;
        EXPECT_EQ(read_raw(0, &none), recio::END_OF_FILE);
    }
}

// The edge of the input window at every place of a record: inside a counted header, at the
// data, inside the trailer, between an escape and its byte, at the end byte, just after it.
TEST_F(Unformatted, TheEdgeOfTheInputWindowAtEveryPlaceOfARecord) {
    const Bytes probe = hex({0xFC, 0xFE, 0x41, 0xFE, 0xFC, 0xFC, 0x42, 0xFE, 0xFE, 0x43, 0xFC});
    const Bytes counted_probe = pattern(300, 9);  // a 2-byte header and trailer
    const Bytes last = hex({0x01, 0xFE, 0x02});
    for (const auto& [marked_framing, from] :
         {std::pair{true, Source::File}, std::pair{false, Source::File},
          std::pair{true, Source::Memory}, std::pair{false, Source::Memory}}) {
        for (int shift = 0; shift < 40; ++shift) {
            SCOPED_TRACE(std::string(marked_framing ? "marked, " : "counted, ") +
                         source_name(from) + ", shift " + std::to_string(shift));
            recio::reset();
            // The probe starts 30 bytes before the window's end, then one byte later each time.
            const std::size_t start = recio::RUN_WINDOW - 30 + static_cast<std::size_t>(shift);
            // A filler record of plain bytes takes the file from the signature byte up to there
            // (the counted one with a 3-byte header and trailer).
            const Bytes filler(start - 1 - (marked_framing ? 1 : 6), 'F');
            const Bytes& body = marked_framing ? probe : counted_probe;
            Bytes file(1, marked_framing ? '\xFC' : '\xFD');
            for (const Bytes* r : {&filler, &body, &last})
                file += marked_framing ? marked(*r) : counted(*r);
            ASSERT_EQ(file.find(marked_framing ? marked(probe) : counted(counted_probe)), start);
            ASSERT_EQ(open_pkd(file, from), 0);
            Bytes got;
            ASSERT_EQ(read_raw(filler.size(), &got), 0);
            EXPECT_EQ(got, filler);
            ASSERT_EQ(read_raw(body.size(), &got), 0);
            EXPECT_EQ(got, body);
            ASSERT_EQ(read_raw(last.size(), &got), 0);
            EXPECT_EQ(got, last);
            EXPECT_EQ(read_raw(0), recio::END_OF_FILE);
        }
    }
}

// The same bytes in memory read as the file: each case's records (raw reads of the sizes
// given) end with the same statuses and give the same bytes, and the open the same status;
// the bytes in memory stay as they were, escapes and all.
TEST_F(Unformatted, BytesInMemoryReadAsTheFileOfThem) {
    const Bytes escaped = hex({0xFC, 0xFE, 0x41, 0xFE});
    const Bytes big = pattern(PAST_WINDOW, 3);
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::size_t> reads;
    };
    const Case cases[] = {
        {"empty", "", {0}},
        {"only the signature byte", "\xFC", {0}},
        {"a bad signature byte", "\x43" + marked(kComment), {}},
        {"marked, escapes, a short and a longer record",
         "\xFC" + marked(escaped) + marked(kComment) + marked(kComment),
         {4, 10, 3, 0}},
        {"counted, cut inside the trailer", "\xFD" + counted(kComment).substr(0, 7), {6, 0}},
        {"counted, cut inside the data", "\xFD" + counted(kComment).substr(0, 4), {6, 0}},
        {"marked, no end byte", "\xFC" + kComment, {6, 0}},
        {"records past the window's end, then a cut",
         "\xFD" + counted(big) + counted(kComment) + marked(big).substr(0, 100),
         {big.size(), 6, 5, 0}},
        {"marked across the window's end",
         "\xFC" + marked(big) + marked(escaped),
         {big.size(), 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Read {
            int16_t status;
            Bytes bytes;
            bool operator==(const Read&) const = default;
        };
        std::vector<Read> seen[2];
        int16_t opened[2] = {};
        for (Source from : SOURCES) {
            recio::reset();
            const auto i = static_cast<std::size_t>(from);
            opened[i] = open_pkd(c.file, from);
            if (opened[i] != 0) continue;
            for (std::size_t n : c.reads) {
                Read r;
                r.status = read_raw(n, &r.bytes);
                seen[i].push_back(r);
            }
            EXPECT_EQ(recio::close(RUN), 0);
        }
        EXPECT_EQ(opened[0], opened[1]);
        EXPECT_EQ(seen[0].size(), opened[0] == 0 ? c.reads.size() : 0u);
        EXPECT_TRUE(seen[0] == seen[1]);
        EXPECT_EQ(memory_, c.file);
    }
}

// A unit in memory is shown under the name given, however long, and refuses writes.
TEST_F(Unformatted, BytesInMemoryAreShownUnderTheirNameAndOnlyRead) {
    const std::string name = std::string(300, 'd') + "/RUN.PKD";
    const Bytes file = "\xFC" + marked(kComment);
    ASSERT_EQ(
        recio::attach(RUN, {reinterpret_cast<const uint8_t*>(file.data()), file.size()}, name), 0);
    EXPECT_EQ(recio::unit_name(RUN), name);
    EXPECT_EQ(recio::write_text(RUN, "x"), recio::WRONG_FORM);
    EXPECT_EQ(recio::attach(RUN, {}, "again"), recio::ALREADY_CONNECTED);
    expect_comment_abc();
    Bytes none;
    EXPECT_EQ(read_raw(0, &none), recio::END_OF_FILE);
    EXPECT_EQ(recio::close(RUN), 0);
    EXPECT_FALSE(recio::is_connected(RUN));
}

// ---------------------------------------------------------------- failing system calls

// One record far longer than the unit's buffer, so that reading its fields and skipping its
// rest both need further reads from the file; a read error there fails the record.
TEST_F(Unformatted, ReadErrorInsideALongRecord) {
    struct Case {
        const char* what;
        bool marked_framing;
        bool fail_in_skip;  // else the second field's transfer fails
    };
    const Case cases[] = {
        {"marked, skipping the rest", true, true},
        {"counted, skipping the rest", false, true},
        {"marked, inside a field", true, false},
        {"counted, inside a field", false, false},
    };
    const Bytes data(2 * PAST_WINDOW, 'A');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recio::reset();
        ASSERT_EQ(open_pkd(c.marked_framing ? "\xFC" + marked(data) : "\xFD" + counted(data)), 0);
        int16_t first = 0;
        static char big[PAST_WINDOW];
        recio::RecordReader r(RUN);
        r.transfer(recio::into(first));
        EXPECT_EQ(first, 0x4141);
        recio::sys::arm(1, EIO);
        if (!c.fail_in_skip) r.transfer(recio::chars(big, sizeof big));
        EXPECT_EQ(r.end(), recio::READ_ERROR);
        EXPECT_EQ(recio::sys::calls(), 1u);
        recio::sys::arm(0, 0);
        EXPECT_EQ(recio::close(RUN), 0);
    }
}

// An unformatted read needs an unformatted unit: not the console, not a text file, not a
// unit that was never opened; the statement fails and nothing is stored.
TEST_F(Unformatted, UnformattedReadOnTheWrongUnit) {
    write_file("T.TXT", "12\n");
    ASSERT_EQ(recio::open(9, {.file = "T.TXT", .status = "OLD", .action = "READ"}), 0);
    struct Case {
        int16_t unit;
        int16_t expected;
    };
    const Case cases[] = {
        {9, recio::WRONG_FORM}, {recio::CONSOLE, recio::NOT_CONNECTED}, {3, recio::NOT_CONNECTED}};
    for (const Case& c : cases) {
        int16_t v = 7;
        EXPECT_EQ(recio::read_record(c.unit, v), c.expected) << c.unit;
        EXPECT_EQ(v, 7) << c.unit;
    }
    // The text unit is untouched by the failed statement.
    recio::Text<8> line;
    EXPECT_EQ(recio::read(9, "(A)", line), 0);
    EXPECT_EQ(line.view(), "12      ");
}

}  // namespace
