// The frame reader of pkdtool, in-process: small run data files of both framings damaged at
// every offset, cut off there or with a byte changed there. Nothing crashes, the records
// before the damage are read as they were, and the damage is reported at the offset of the
// record it is in, or, when a cut falls between records, as the record the header still
// promises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/RunFixtures.h"
#include "tools/pkdtool/run/RecordScanner.h"

namespace {

using pkdtool::Frame;
using pkdtool::Framed;
using pkdtool::take_apart;

struct Sample {
    const char* name;
    pelk::Bytes bytes;
};

std::vector<Sample> samples() {
    using pelk::Framing;
    return {
        {"small run, counted", pelk::write_pkd(pelk::small_run(), {Framing::Counted, 0})},
        {"small run, marked", pelk::write_pkd(pelk::small_run(), {Framing::Marked, 0})},
        {"every record kind, counted",
         pelk::write_pkd(pelk::every_record_run(), {Framing::Counted, 0})},
        {"every record kind, counted with 4-byte headers",
         pelk::write_pkd(pelk::every_record_run(), {Framing::Counted, 4})},
        {"every record kind, marked",
         pelk::write_pkd(pelk::every_record_run(), {Framing::Marked, 0})},
    };
}

std::string frame_text(const Frame& f) {
    return "record " + std::to_string(f.number) + " at " + std::to_string(f.offset) + " size " +
           std::to_string(f.size) + " length " + std::to_string(f.length) +
           (f.complete ? "" : " incomplete") +
           (f.trailer_found ? " trailer " + std::to_string(*f.trailer_found) : "");
}

bool same(const Frame& a, const Frame& b) {
    return a.number == b.number && a.offset == b.offset && a.size == b.size &&
           a.length == b.length && a.data == b.data && a.complete == b.complete &&
           a.header_size == b.header_size && a.trailer_found == b.trailer_found;
}

// The frames follow each other from the byte after the signature to the end of the file,
// and only the last can be cut off.
void expect_tiling(const Framed& t, std::size_t file_size) {
    std::size_t at = 1;
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
        const Frame& f = t.frames[i];
        SCOPED_TRACE(frame_text(f));
        EXPECT_EQ(f.number, static_cast<int>(i) + 1);
        EXPECT_EQ(f.offset, at);
        EXPECT_GT(f.size, 0u);
        EXPECT_EQ(f.data.size(), f.length);
        if (i + 1 < t.frames.size()) {
            EXPECT_TRUE(f.complete);
        }
        at += f.size;
    }
    EXPECT_EQ(at, t.signature_ok ? file_size : 1);
}

// The samples are whole and as the writer meant them.
TEST(FrameReader, TheSamplesAreWhole) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const Framed t = take_apart(s.bytes);
        ASSERT_TRUE(t.signature_ok);
        EXPECT_GE(t.frames.size(), 4u);
        expect_tiling(t, s.bytes.size());
        for (const Frame& f : t.frames) {
            EXPECT_TRUE(f.complete) << frame_text(f);
            EXPECT_FALSE(f.trailer_found) << frame_text(f);
        }
        const std::vector<pkdtool::Placed> placed = pkdtool::place(t.frames);
        ASSERT_EQ(placed.size(), t.frames.size());
        EXPECT_NE(placed.back().frame, nullptr);
    }
}

// Cut off at every offset: the records before the cut are as they were; the record the cut
// falls in is reported at its own offset, cut off there, its data a beginning of its data;
// a cut between records leaves the next record the header promises reported missing.
TEST(FrameReader, CutOffAtEveryOffset) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const Framed whole = take_apart(s.bytes);
        const std::vector<pkdtool::Placed> whole_placed = pkdtool::place(whole.frames);
        for (std::size_t k = 0; k < s.bytes.size(); ++k) {
            SCOPED_TRACE("cut at " + std::to_string(k));
            const pelk::Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<long>(k));
            const Framed t = take_apart(cut);
            if (k == 0) {
                EXPECT_FALSE(t.signature_ok);
                EXPECT_TRUE(t.frames.empty());
                continue;
            }
            ASSERT_TRUE(t.signature_ok);
            expect_tiling(t, k);
            std::size_t before = 0;  // the records wholly before the cut
            while (before < whole.frames.size() &&
                   whole.frames[before].offset + whole.frames[before].size <= k)
                ++before;
            ASSERT_GE(t.frames.size(), before);
            for (std::size_t i = 0; i < before; ++i)
                EXPECT_TRUE(same(t.frames[i], whole.frames[i])) << frame_text(t.frames[i]);
            const std::vector<pkdtool::Placed> placed = pkdtool::place(t.frames);
            ASSERT_FALSE(placed.empty());
            if (whole.frames[before].offset == k) {
                // Between records: none is cut; the next is reported missing unless it is a
                // comment, which are read up to the end of the file, however many.
                EXPECT_EQ(t.frames.size(), before);
                const pkdtool::Placed next = whole_placed[before];
                if (next.kind == pelk::RecordKind::Comment) {
                    EXPECT_EQ(placed.size(), before);
                    EXPECT_NE(placed.back().frame, nullptr);
                } else {
                    ASSERT_EQ(placed.size(), before + 1);
                    EXPECT_EQ(placed.back().frame, nullptr);
                    EXPECT_EQ(placed.back().kind, next.kind);
                    EXPECT_EQ(placed.back().index, next.index);
                }
                continue;
            }
            ASSERT_EQ(t.frames.size(), before + 1);
            const Frame& f = t.frames.back();
            const Frame& was = whole.frames[before];
            SCOPED_TRACE(frame_text(f));
            EXPECT_FALSE(f.complete);
            EXPECT_EQ(f.offset, was.offset);
            EXPECT_EQ(f.offset + f.size, k);
            EXPECT_LE(f.data.size(), was.data.size());
            EXPECT_TRUE(std::equal(f.data.begin(), f.data.end(), was.data.begin()));
            EXPECT_EQ(placed.back().frame, &f);
            EXPECT_EQ(placed.size(), t.frames.size());
        }
    }
}

// A byte changed at every offset, in three ways: the records before the one it is in are as
// they were, and the frames still take the file apart from its first byte to its last. In the
// counted framing a change the framing can see (in a header or trailer) is reported at the
// offset of its record; one it cannot see changes that record's data alone.
TEST(FrameReader, AByteChangedAtEveryOffset) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const Framed whole = take_apart(s.bytes);
        const bool counted = whole.framing == pelk::Framing::Counted;
        for (std::size_t k = 0; k < s.bytes.size(); ++k)
            for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
                SCOPED_TRACE("byte " + std::to_string(k) + " xor " + std::to_string(mask));
                pelk::Bytes bad = s.bytes;
                bad[k] ^= mask;
                const Framed t = take_apart(bad);
                expect_tiling(t, bad.size());
                if (k == 0) {
                    // Another framing, or no signature.
                    EXPECT_EQ(t.signature_ok, pkdtool::take_apart({bad[0]}).signature_ok);
                    continue;
                }
                ASSERT_TRUE(t.signature_ok);
                std::size_t j = 0;  // the record the byte is in
                while (whole.frames[j].offset + whole.frames[j].size <= k) ++j;
                ASSERT_GT(t.frames.size(), j);
                for (std::size_t i = 0; i < j; ++i)
                    EXPECT_TRUE(same(t.frames[i], whole.frames[i])) << frame_text(t.frames[i]);
                EXPECT_EQ(t.frames[j].offset, whole.frames[j].offset);

                // Framed as before, the data of one record one byte apart.
                bool as_before = t.frames.size() == whole.frames.size();
                std::size_t changed = 0;
                for (std::size_t i = 0; as_before && i < t.frames.size(); ++i) {
                    const Frame& a = t.frames[i];
                    const Frame& b = whole.frames[i];
                    as_before = a.offset == b.offset && a.size == b.size && a.complete &&
                                !a.trailer_found && a.data.size() == b.data.size();
                    for (std::size_t d = 0; as_before && d < a.data.size(); ++d)
                        if (a.data[d] != b.data[d]) changed += i == j ? 1 : 100;
                }
                if (as_before) {
                    EXPECT_EQ(changed, 1u);
                    continue;
                }
                if (!counted) continue;
                // The first record the framing finds fault with is the one the byte is in.
                std::size_t first = t.frames.size();
                for (std::size_t i = 0; i < t.frames.size() && first == t.frames.size(); ++i)
                    if (!t.frames[i].complete || t.frames[i].trailer_found) first = i;
                ASSERT_LT(first, t.frames.size()) << "a change of the framing not found";
                EXPECT_EQ(first, j) << frame_text(t.frames[first]);
            }
    }
}

}  // namespace
