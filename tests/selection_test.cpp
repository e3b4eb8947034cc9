// Channel selection on run records built in the test: the priority choice with its tie
// rule, the plotworthiness count, and the sides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "recio/Program.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "tests/support/site.h"

namespace {

struct Ch {
    const char* name;
    int16_t pri;
    int16_t side = 1;
    int16_t tset = 1;
    std::vector<float> values = {1, 2, 3};
};

constexpr float MISSING = 9.9999E9f;

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        spl::reset_state();
        std::snprintf(out_path_, sizeof out_path_, "/tmp/vaduvav-sel-XXXXXX");
        out_fd_ = ::mkstemp(out_path_);
        recio::set_output_fds(out_fd_, out_fd_);
        run().RUNHDR.NSIDE = 1;
        run().RUNHDR.NTSET = 1;
        run().RUNHDR.CLKA = 1000;
        set_times(1, {1001, 1002, 1003});
    }
    void TearDown() override {
        recio::reset();
        recio::set_output_fds(1, 2);
        ::close(out_fd_);
        ::unlink(out_path_);
    }

    pelk::RunRecord& run() { return spl::state().run; }
    void set_times(int16_t t, const std::vector<int32_t>& times) {
        run().TSETTAB.TSNPT(t) = static_cast<int16_t>(times.size());
        for (std::size_t p = 0; p < times.size(); ++p)
            run().TSETTAB.TSTIME(static_cast<int>(p + 1), t) = times[p];
    }
    void channels(const std::vector<Ch>& chs) {
        run().RUNHDR.NCHAN = static_cast<int16_t>(chs.size());
        for (std::size_t i = 0; i < chs.size(); ++i) {
            int c = static_cast<int>(i + 1);
            run().CHANTAB.CHNAME(c) = chs[i].name;
            run().CHANTAB.CHPRI(c) = chs[i].pri;
            run().CHANTAB.CHSIDE(c) = chs[i].side;
            run().CHANTAB.CHTSET(c) = chs[i].tset;
            run().CHANTAB.CHNPT(c) = static_cast<int16_t>(chs[i].values.size());
            for (std::size_t p = 0; p < chs[i].values.size(); ++p)
                run().CHVAL(static_cast<int>(p + 1), c) = chs[i].values[p];
        }
    }
    void species(std::initializer_list<const char*> names) {
        spl::Selection& sel = spl::state().sel;
        for (const char* n : names) {
            ++sel.NNAMES;
            sel.SPNAME(sel.NNAMES) = n;
            sel.SPLABEL(sel.NNAMES) = n;
        }
    }
    // Runs the selection; returns the exit status it ended with (-1: it went on).
    int select(const char* runid = "R1", int16_t iside = 0) {
        spl::CommandLine& cmd = spl::state().cmd;
        cmd.RUNID = runid;
        cmd.LRUNID = cmd.LRUN = static_cast<int16_t>(std::string(runid).size());
        cmd.ISIDE = iside;
        try {
            spl::select_channels(cmd, run(), spl::state().sel);
        } catch (const recio::ProgramEnd& e) {
            return e.code;
        }
        recio::close_all();
        return -1;
    }
    std::string console() { return testing_support::read_file(out_path_); }
    int16_t chosen(int k, int s = 1) { return spl::state().sel.ICHSEL(k, s); }

    char out_path_[64];
    int out_fd_ = -1;
};

TEST_F(Selection, PriorityChoice) {
    struct Case {
        std::vector<int16_t> pris;
        int16_t chosen;
        std::string message;
    };
    const Case cases[] = {
        {{1}, 1, ""},
        {{1, 1}, 0, "\r\nMore than one O3       with priority       1\r\n"},
        {{2, 2}, 0, "\r\nMore than one O3       with priority       2\r\n"},
        {{3, 3}, 1, ""},  // a tie above 2 keeps the first, silently
        {{2, 1}, 2, ""},
        {{1, 2}, 1, ""},
        {{0, 0}, 0, "\r\nMore than one O3       with priority       0\r\n"},
        {{-5, 3}, 1, ""},
        // The runner-up is the candidate examined last that did not become best.
        {{1, 1, 2}, 1, ""},
        {{1, 2, 1}, 0, "\r\nMore than one O3       with priority       1\r\n"},
        {{2, 1, 1}, 0, "\r\nMore than one O3       with priority       1\r\n"},
        {{3, 1, 2}, 2, ""},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::vector<Ch> chs;
        for (int16_t p : c.pris) chs.push_back({"O3", p});
        chs.push_back({"NO", 1});
        channels(chs);
        species({"O3", "NO"});
        EXPECT_EQ(select(), -1);
        EXPECT_EQ(chosen(1), c.chosen) << ::testing::PrintToString(c.pris);
        EXPECT_EQ(console(), c.message) << ::testing::PrintToString(c.pris);
    }
}

TEST_F(Selection, NamesCompareInAllEightCharacters) {
    channels({{"o3", 1}, {" O3", 1}, {"O3 ", 1}});
    species({"O3"});
    EXPECT_EQ(select(), -1);
    EXPECT_EQ(chosen(1), 3);
}

TEST_F(Selection, Plotworthiness) {
    struct Case {
        const char* what;
        std::vector<int32_t> times;  // run start 1000
        std::vector<float> values;
        bool worthy;
    };
    const float ONE_BIT_OFF = std::bit_cast<float>(std::bit_cast<uint32_t>(MISSING) + 1);
    const Case cases[] = {
        {"two after the start", {1001, 1002}, {1, 2}, true},
        {"one at the start, one after", {1000, 1001}, {1, 2}, true},
        {"one at the start only", {1000}, {1}, false},
        {"one before the start only", {900, 1000}, {1, MISSING}, false},
        {"only one after", {1001, 1002}, {MISSING, 2}, false},
        {"all missing", {1001, 1002, 1003}, {MISSING, MISSING, MISSING}, false},
        {"marker one bit off is a value", {1001, 1002}, {ONE_BIT_OFF, ONE_BIT_OFF}, true},
        // A late point at or before the start restarts the count.
        {"restart out of order", {1001, 1002, 999, 1003}, {1, 2, 3, MISSING}, false},
        {"restart then one more", {1001, 1002, 999, 1003}, {1, 2, 3, 4}, true},
        {"missing start point does not restart", {1001, 1002, 999}, {1, 2, MISSING}, true},
        // Only the points that hold a value count.
        {"fewer values than times", {1001, 1002, 1003}, {1}, false},
        {"no values", {1001, 1002, 1003}, {}, false},
        {"signed clock comparison", {-5, 1001}, {1, 2}, true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        set_times(1, c.times);
        channels({{"O3", 1, 1, 1, c.values}});
        species({"O3"});
        int status = select();
        EXPECT_EQ(chosen(1), c.worthy ? 1 : 0) << c.what;
        EXPECT_EQ(status, c.worthy ? -1 : 1) << c.what;
        if (!c.worthy) {
            EXPECT_EQ(console(), "\r\nRun R1 has no plotworthy channels.\r\n") << c.what;
        }
    }
}

TEST_F(Selection, TimeSetNumbers) {
    // 0, a set the run does not have, and numbers outside the table.
    for (int16_t t : {0, 2, 40, -1, 41, 32767}) {
        TearDown();
        SetUp();
        channels({{"O3", 1, 1, t}});
        species({"O3"});
        EXPECT_EQ(select(), 1) << t;
    }
}

TEST_F(Selection, OneSidedRunTakesEveryChannelAndDropsTheSideLetter) {
    channels({{"O3", 1, 2}});
    species({"O3"});
    spl::CommandLine& cmd = spl::state().cmd;
    cmd.RUNID = "R1B";
    cmd.LRUNID = 3;
    cmd.LRUN = 2;
    cmd.ISIDE = 2;
    spl::select_channels(cmd, run(), spl::state().sel);
    EXPECT_EQ(cmd.ISIDE, 1);
    EXPECT_EQ(cmd.LRUNID, 2);
    EXPECT_EQ(chosen(1), 1);
    EXPECT_EQ(spl::state().sel.NPLOTW, 1);
}

TEST_F(Selection, TwoSidedRunMatchesTheSide) {
    run().RUNHDR.NSIDE = 2;
    channels({{"O3", 1, 2}, {"O3", 1, 1}, {"NO", 1, 3}, {"NO2", 1, 2}});
    species({"O3", "NO", "NO2", "O3"});
    EXPECT_EQ(select("R1", 0), -1);
    EXPECT_EQ(chosen(1, 1), 2);
    EXPECT_EQ(chosen(1, 2), 1);
    EXPECT_EQ(chosen(2, 1), 0);
    EXPECT_EQ(chosen(2, 2), 0);
    EXPECT_EQ(chosen(3, 1), 0);
    EXPECT_EQ(chosen(3, 2), 4);
    EXPECT_EQ(chosen(4, 1), 2);  // a species listed twice selects again
    EXPECT_EQ(spl::state().sel.NPLOTW, 5);

    TearDown();
    SetUp();
    run().RUNHDR.NSIDE = 2;
    channels({{"O3", 1, 2}, {"O3", 1, 1}});
    species({"O3"});
    EXPECT_EQ(select("R1B", 2), -1);
    EXPECT_EQ(chosen(1, 1), 0);
    EXPECT_EQ(chosen(1, 2), 1);
    EXPECT_EQ(spl::state().cmd.LRUNID, 3);
}

}  // namespace
