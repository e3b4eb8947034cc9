// The marked framing's decoder, in each of its builds, against a byte-by-byte reading of the
// same bytes: the record's data, its length and the bytes it takes, for records of every
// size up to past the decoder's note of 256 escapes, cut short at every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recio/Framing.h"

#if RECIO_WIDE_SCAN
#include <sys/platform/x86.h>
#endif

namespace {

using recio::framing::MARK_END;
using recio::framing::MARK_ESCAPE;

struct Decoded {
    std::string data;
    int32_t stored = 0;
};

// The rule read one byte at a time: an escape takes the byte after it as data; the first
// end byte that no escape takes ends the record. Nothing when the end lies beyond the bytes.
std::optional<Decoded> reference(const std::string& bytes) {
    Decoded d;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b == MARK_END) {
            d.stored = static_cast<int32_t>(i + 1);
            return d;
        }
        if (b == MARK_ESCAPE) {
            if (++i == bytes.size()) return std::nullopt;
        }
        d.data += bytes[i];
    }
    return std::nullopt;
}

using Decoder = bool (*)(char*, const char*, int32_t&, int32_t&);

struct Build {
    const char* name;
    Decoder decode;
    bool runs_here;
};

std::vector<Build> builds() {
    std::vector<Build> b{{"plain", recio::framing::unescape_marked_plain, true}};
#if RECIO_WIDE_SCAN
    b.push_back({"wide", recio::framing::unescape_marked_wide, CPU_FEATURE_ACTIVE(AVX2)});
#endif
    return b;
}

// A marked record of n data bytes, a share of them special (so escaped), then a next
// record's bytes, which the decoder must leave alone.
std::string record(std::mt19937& rng, std::size_t n, int special_percent) {
    std::string out;
    std::uniform_int_distribution<int> byte(0, 255), pct(0, 99);
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(byte(rng));
        if (pct(rng) < special_percent) b = pct(rng) < 50 ? MARK_END : MARK_ESCAPE;
        if (recio::framing::is_special(b)) out += static_cast<char>(MARK_ESCAPE);
        out += static_cast<char>(b);
    }
    out += static_cast<char>(MARK_END);
    out += "\x01\xFC\xFE\x02";
    return out;
}

TEST(MarkedDecoder, EveryBuildReadsAsTheByteByByteRule) {
    std::mt19937 rng(20261226);
    struct Case {
        std::size_t n;
        int special_percent;
    };
    // Sizes around the scan's steps of 16, 32 and 64 bytes, and records of more escapes than
    // the 256 the decoder notes on its way.
    const Case cases[] = {{0, 0},    {1, 100},  {15, 10},  {16, 0},   {17, 50}, {31, 5},
                          {32, 100}, {33, 20},  {63, 3},   {64, 0},   {65, 30}, {200, 1},
                          {300, 90}, {600, 60}, {1000, 0}, {2000, 15}};
    for (const Build& build : builds()) {
        if (!build.runs_here) {
            GTEST_LOG_(INFO) << build.name << " build: this processor cannot run it";
            continue;
        }
        for (const Case& c : cases) {
            const std::string bytes = record(rng, c.n, c.special_percent);
            // Cut at every byte for the small records, at a spread of places for the large.
            const std::size_t step = bytes.size() > 200 ? 7 : 1;
            for (std::size_t cut = 0; cut <= bytes.size(); cut += step) {
                SCOPED_TRACE(std::string(build.name) + " n=" + std::to_string(c.n) +
                             " cut=" + std::to_string(cut));
                const std::string shown = bytes.substr(0, cut);
                const std::optional<Decoded> want = reference(shown);
                std::string window = shown;
                int32_t length = -1, stored = -1;
                const bool found =
                    build.decode(window.data(), window.data() + window.size(), length, stored);
                ASSERT_EQ(found, want.has_value());
                if (!found) {
                    EXPECT_EQ(window, shown) << "the bytes of a record not found are changed";
                    continue;
                }
                EXPECT_EQ(stored, want->stored);
                ASSERT_EQ(length, static_cast<int32_t>(want->data.size()));
                EXPECT_EQ(window.substr(0, static_cast<std::size_t>(length)), want->data);
                EXPECT_EQ(window.substr(static_cast<std::size_t>(stored)),
                          shown.substr(static_cast<std::size_t>(stored)))
                    << "bytes past the record are changed";
            }
        }
    }
}

}  // namespace
