// End-to-end tests of pkdtool export: the run exported as CSV, long and wide, and read back,
// and the answers to bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"
#include "util/ICLK2MIN.h"

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;

// Compared by its bit pattern, not with ==; both exports leave the value cell empty for a reading
// that holds exactly this float.
constexpr float MISSING = 9.9999E9f;

// ---- export ----------------------------------------------------------------------------

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    // Splits at CRLF into lines and at commas into cells. Quotes get no special treatment, so a
    // quoted cell holding a comma would come apart. An empty line gives a row of one empty cell.
    std::vector<std::vector<std::string>> rows;
    std::size_t a = 0;
    while (a < text.size()) {
        const std::size_t e = text.find("\r\n", a);
        // When no CRLF follows, e is npos and e - a is still a huge count, which substr cuts to
        // the end of the text, so an unterminated last line is kept.
        const std::string line = text.substr(a, e - a);
        a = e == std::string::npos ? text.size() : e + 2;
        std::vector<std::string> f;
        // The loop ends only after storing the piece behind the last comma. "a,b," therefore gives
        // "a", "b" and "", and a row without a flag still counts its last cell.
        for (std::size_t s = 0;;) {
            const std::size_t c = line.find(',', s);
            f.push_back(line.substr(s, c - s));
            if (c == std::string::npos) break;
            s = c + 1;
        }
        rows.push_back(std::move(f));
    }
    return rows;
}

// Compares bits because == would take -0.0f for 0.0f. The text must be a number to its last
// character.
bool same_bits(const std::string& text, float want) {
    char* end = nullptr;
    const float got = std::strtof(text.c_str(), &end);
    // Empty text needs its own test: strtof then leaves end at the terminator, just as after a
    // complete number.
    return *end == '\0' && !text.empty() &&
           std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want);
}

TEST(Export, LongFormHasOneRowPerMeasuredPointWithTheSameReals) {
    pelk::RunDescription d = sample::abc123();
    // Reals that a fixed number of digits would not give back.
    d.channels.push_back(
        sample::channel("HARD", 1, 1, 0, 2,
                        {0.1f, 1e-45f, FLT_MAX, -0.0f, 16777216.0f, 1.17549435e-38f, 3.14159274f}));
    Site site;
    site.write("RUN.PKD", pelk::write_pkd(d));
    RunResult r = pkdtool(site, {"export", "RUN.PKD", "-o", "run.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(site.read("run.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"run", "channel", "name", "side", "instrument_id",
                                                 "priority", "units", "timeset", "point", "clock",
                                                 "minutes", "value", "flag"}));
    // Starts past the header and runs on across channels without a reset, so rows must come
    // channel by channel, points ascending. The equality after the loops then rules out surplus
    // rows.
    std::size_t row = 1;
    for (std::size_t c = 0; c < d.channels.size(); ++c) {
        const pelk::Channel& ch = d.channels[c];
        // CHTSET counts time sets from 1, so set 1 is timesets[0].
        const std::vector<int32_t>& t = d.timesets[static_cast<std::size_t>(ch.CHTSET - 1)].times;
        // A point needs both a time and a value: a channel with 5 values on a set of 7 times has 5
        // rows.
        for (std::size_t p = 0; p < std::min(t.size(), ch.values.size()); ++p, ++row) {
            SCOPED_TRACE("channel " + std::to_string(c + 1) + " point " + std::to_string(p + 1));
            // Stops the test before rows[row] could be read past the end when the export is short.
            ASSERT_LT(row, rows.size());
            const auto& f = rows[row];
            ASSERT_EQ(f.size(), 13u);
            EXPECT_EQ(f[0], "RUN");
            EXPECT_EQ(f[1], std::to_string(c + 1));
            EXPECT_EQ(f[2], ch.CHNAME);
            EXPECT_EQ(f[3], std::to_string(ch.CHSIDE));
            EXPECT_EQ(f[8], std::to_string(p + 1));
            EXPECT_EQ(f[9], std::to_string(t[p]));
            // The minutes are counted from the run's start clock CLKA, with the difference
            // narrowed to 16 bits.
            EXPECT_EQ(f[10],
                      std::to_string(static_cast<int16_t>(util::MCLK(t[p]) - util::MCLK(d.CLKA))));
            if (std::bit_cast<uint32_t>(ch.values[p]) == std::bit_cast<uint32_t>(MISSING))
                EXPECT_EQ(f[11], "");
            else
                EXPECT_TRUE(same_bits(f[11], ch.values[p])) << f[11];
            // Flag points count from 1, hence p + 1. If a point is flagged twice, the later pair
            // wins.
            std::string flag;
            for (const pelk::FlagPair& fp : ch.flags)
                if (fp.point == static_cast<int16_t>(p + 1)) flag = fp.code;
            EXPECT_EQ(f[12], flag);
        }
    }
    EXPECT_EQ(row, rows.size());
    // Instrument identifiers, priority and units of the first channel.
    EXPECT_EQ(rows[1][4], "3");
    EXPECT_EQ(rows[1][5], "1");
    EXPECT_EQ(rows[1][6], "1");
    // Standard output without -o.
    EXPECT_EQ(pkdtool(site, {"export", "RUN.PKD"}).out, site.read("run.csv"));
    // Each row names its run, the file's name without directory and extension, so that two
    // runs' exports joined keep their rows apart; standard input names none.
    site.mkdir("more");
    site.write("more/OTHER.PKD", pelk::write_pkd(d));
    const std::string pkd = site.read("RUN.PKD");
    for (const auto& [args, run] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"export", "more/OTHER.PKD"}, "OTHER"}, {{"export", "-"}, ""}}) {
        const RunResult o = pkdtool(site, args, &pkd);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto other = csv_rows(o.out);
        ASSERT_EQ(other.size(), rows.size());
        // Skips the header; beyond it only the run column may differ from the first export.
        for (std::size_t i = 1; i < other.size(); ++i) {
            EXPECT_EQ(other[i][0], run);
            EXPECT_EQ(std::vector<std::string>(other[i].begin() + 1, other[i].end()),
                      std::vector<std::string>(rows[i].begin() + 1, rows[i].end()));
        }
    }
}

TEST(Export, WideFormHasTheTimeSetsShapes) {
    const pelk::RunDescription d = sample::abc123();
    Site site;
    site.write("ABC123.PKD", pelk::write_pkd(d));
    RunResult r = pkdtool(site, {"export", "ABC123.PKD", "--wide"});
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult dir = pkdtool(site, {"export", "ABC123.PKD", "--wide", "-o", "wide/"});
    ASSERT_EQ(dir.status, 0) << dir.err;
    // The blocks, separated by one empty line, and the one-file-per-set form.
    std::vector<std::string> blocks;
    // Each block keeps the CRLF that ends its last row and drops the one that forms the empty
    // line. In "h\r\nx\r\n\r\ny" the separator is found at 4, the block is the first 6 bytes and
    // the next begins at 8.
    for (std::size_t a = 0;;) {
        const std::size_t e = r.out.find("\r\n\r\n", a);
        blocks.push_back(r.out.substr(a, e == std::string::npos ? e : e + 2 - a));
        if (e == std::string::npos) break;
        a = e + 4;
    }
    // Must hold before the loop below, which indexes blocks by time set.
    ASSERT_EQ(blocks.size(), d.timesets.size());
    for (std::size_t k = 0; k < d.timesets.size(); ++k) {
        SCOPED_TRACE("time set " + std::to_string(k + 1));
        // The files are numbered from 1, and each must equal its block byte for byte.
        EXPECT_EQ(site.read("wide/ABC123_t" + std::to_string(k + 1) + ".csv"), blocks[k]);
        auto rows = csv_rows(blocks[k]);
        std::vector<std::string> header{"timeset", "point", "clock", "minutes"};
        // Zero-based channel indexes in column order, used below to get from a column pair back to
        // its channel.
        std::vector<std::size_t> chans;
        for (std::size_t c = 0; c < d.channels.size(); ++c)
            if (d.channels[c].CHTSET == static_cast<int16_t>(k + 1)) {
                chans.push_back(c);
                // The channel's number, counted from 1, ends the name, so two channels of the same
                // name and side still get different columns.
                header.push_back(d.channels[c].CHNAME + "_" + std::to_string(d.channels[c].CHSIDE) +
                                 "_" + std::to_string(c + 1));
                header.push_back(header.back() + "_flag");
            }
        const std::vector<int32_t>& t = d.timesets[k].times;
        // One row per time of the set, however few values its channels have.
        ASSERT_EQ(rows.size(), 1 + t.size());
        EXPECT_EQ(rows[0], header);
        for (std::size_t p = 0; p < t.size(); ++p) {
            ASSERT_EQ(rows[1 + p].size(), header.size());
            EXPECT_EQ(rows[1 + p][2], std::to_string(t[p]));
            for (std::size_t i = 0; i < chans.size(); ++i) {
                const pelk::Channel& ch = d.channels[chans[i]];
                const std::vector<float>& v = ch.values;
                // Four fixed columns come first, then a value and a flag per channel: for i = 1
                // the value is in column 6 and its flag in 7.
                const std::string& cell = rows[1 + p][4 + 2 * i];
                // A channel shorter than its time set has empty cells here, where the long form
                // has no row. Testing the size first keeps v[p] within bounds.
                if (p >= v.size() ||
                    std::bit_cast<uint32_t>(v[p]) == std::bit_cast<uint32_t>(MISSING))
                    EXPECT_EQ(cell, "");
                else
                    EXPECT_TRUE(same_bits(cell, v[p])) << cell;
                // The flag beside its value.
                std::string flag;
                for (const pelk::FlagPair& fp : ch.flags)
                    if (fp.point == static_cast<int16_t>(p + 1)) flag = fp.code;
                EXPECT_EQ(rows[1 + p][5 + 2 * i], flag);
            }
        }
    }
}

TEST(Export, BadInputAndUsage) {
    Site site;
    site.write("EMPTY.PKD", "");
    pelk::Bytes cut = pelk::write_pkd(sample::abc123());
    // Keeps just the first 40 bytes, so the file opens but its contents break off.
    cut.resize(40);
    site.write("CUT.PKD", cut);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    // Status 2 stands for a file that cannot be read, 1 for wrong usage. A.PKD is not written to
    // the site, so its cases also show that the options are judged before the file is opened.
    const Case cases[] = {
        {{"export", "NONE.PKD"}, 2, "pkdtool: NONE.PKD: cannot open"},
        {{"export", "EMPTY.PKD"}, 2, "pkdtool: EMPTY.PKD: empty file"},
        {{"export", "CUT.PKD", "-o", "cut.csv"}, 2, "pkdtool: CUT.PKD:"},
        {{"export"}, 1, "pkdtool export: no file given\n"},
        {{"export", "A.PKD", "--long"}, 1, "pkdtool export: unrecognized option '--long'\n"},
        {{"export", "A.PKD", "-o", "d/"}, 1, "use --wide"},
    };
    for (const Case& c : cases) {
        RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        // Looks for a fragment, as some cases give just the start or a part of the message.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The failed export of CUT.PKD must not leave an output file behind.
    EXPECT_FALSE(site.exists("cut.csv"));
}

}  // namespace
