// Channel selection on run records built in the test: the priority choice with its tie
// rule, the plotworthiness count, and the sides; the channel index and the block count of
// usable points against the plain scans on random runs; the channel a plot file's data line
// names, and that it is the channel chosen for the line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recio/Program.h"
#include "recio/Units.h"
#include "spl/ChannelIndex.h"
#include "spl/Driver.h"
#include "spl/SeriesMatch.h"
#include "tests/support/site.h"

namespace {

// One row for channels(). The defaults make a channel that passes the selection: three values pair
// with the three times SetUp gives time set 1, all after the run start of 1000, so its usable
// count is 3. A test spells out just the fields it is about.
struct Ch {
    const char* name;
    int16_t pri;
    int16_t side = 1;
    int16_t tset = 1;
    std::vector<float> values = {1, 2, 3};
};

// The marker for a missing value. The plain count below compares it as a 32-bit pattern, so a NaN
// or the neighbouring float is still a value.
constexpr float MISSING = 9.9999E9f;

class Selection : public ::testing::Test {
protected:
    // Several tests call TearDown() and SetUp() by hand inside a loop to get a fresh state per
    // case. Keep them in pairs: the fixture's own SetUp has already run when the loop starts, and
    // its TearDown still follows the last case.
    void SetUp() override {
        spl::reset_state();
        // mkstemp overwrites the X characters in place, so the template has to be written again on
        // every SetUp.
        std::snprintf(out_path_, sizeof out_path_, "/tmp/vaduvav-sel-XXXXXX");
        out_fd_ = ::mkstemp(out_path_);
        // Both output descriptors go to the one file, so console() sees whatever is written to
        // either of them, in one text.
        recio::set_output_fds(out_fd_, out_fd_);
        run().RUNHDR.NSIDE = 1;
        run().RUNHDR.NTSET = 1;
        run().RUNHDR.CLKA = 1000;
        set_times(1, {1001, 1002, 1003});
    }
    void TearDown() override {
        // The outputs go back to descriptors 1 and 2 before the file is closed. Otherwise later
        // output would go to a closed number, which the next mkstemp may hand out again.
        recio::reset();
        recio::set_output_fds(1, 2);
        ::close(out_fd_);
        ::unlink(out_path_);
    }

    // The record inside the global state, which is also the one select() passes on, so what the
    // helpers write here is what the selection reads.
    pelk::RunRecord& run() { return spl::state().run; }
    // Times are numbered from 1 in the table, so times[0] becomes point 1. An empty list sets the
    // count to 0 and leaves the old entries in place beyond it.
    void set_times(int16_t t, const std::vector<int32_t>& times) {
        run().TSETTAB.TSNPT(t) = static_cast<int16_t>(times.size());
        for (std::size_t p = 0; p < times.size(); ++p)
            run().TSETTAB.TSTIME(static_cast<int>(p + 1), t) = times[p];
    }
    // The first element becomes channel 1, and the tests' expected channel numbers rest on that.
    // The value count is the length of the list and may differ from the number of times in the
    // time set, which some cases use on purpose.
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
    // Names are appended after those already there, so a second call in one test adds to the list,
    // and starting over needs SetUp. A repeated name gets an entry of its own.
    void species(std::initializer_list<const char*> names) {
        spl::Selection& sel = spl::state().sel;
        for (const char* n : names) {
            ++sel.NNAMES;
            sel.SPNAME(sel.NNAMES) = n;
            sel.SPLABEL(sel.NNAMES) = n;
        }
    }
    // Runs the selection; returns the exit status it ended with (-1: it went on).
    int select(const char* runid = "R1", int16_t iside = 0,
               spl::SelectionDecisions* decided = nullptr) {
        // Both lengths cover the whole run id, so no side letter is split off here. A test that
        // needs LRUN shorter than LRUNID fills in the command line itself.
        spl::CommandLine& cmd = spl::state().cmd;
        cmd.RUNID = runid;
        cmd.LRUNID = cmd.LRUN = static_cast<int16_t>(std::string(runid).size());
        cmd.ISIDE = iside;
        // The program's end arrives as an exception carrying the exit status. That path returns at
        // once and does not reach close_all() below.
        try {
            spl::select_channels(cmd, run(), spl::state().sel, decided);
        } catch (const recio::ProgramEnd& e) {
            return e.code;
        }
        recio::close_all();
        return -1;
    }
    std::string console() { return testing_support::read_file(out_path_); }
    // Gives the channel number selected for species k on side s, with 0 for none.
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
        // The file is replaced for each case because console() returns everything written since
        // SetUp, and species() would otherwise add to the names of the case before.
        TearDown();
        SetUp();
        std::vector<Ch> chs;
        for (int16_t p : c.pris) chs.push_back({"O3", p});
        // A second species that always has a usable channel. Where the tie leaves O3 without one,
        // the run would otherwise have nothing to plot, and select() would end with status 1 and a
        // further message instead of returning -1.
        chs.push_back({"NO", 1});
        channels(chs);
        species({"O3", "NO"});
        EXPECT_EQ(select(), -1);
        EXPECT_EQ(chosen(1), c.chosen) << ::testing::PrintToString(c.pris);
        EXPECT_EQ(console(), c.message) << ::testing::PrintToString(c.pris);
    }
}

TEST_F(Selection, NamesCompareInAllEightCharacters) {
    // The first differs in case and the second in its leading blank. The third equals the wanted
    // name because both are filled up with blanks to eight characters.
    channels({{"o3", 1}, {" O3", 1}, {"O3 ", 1}});
    species({"O3"});
    EXPECT_EQ(select(), -1);
    EXPECT_EQ(chosen(1), 3);
}

// The selection's verdict on a channel of time set 1: the usable-point count and its reason
// beside the channel chosen or left out.
TEST_F(Selection, Plotworthiness) {
    struct Case {
        const char* what;
        std::vector<int32_t> times;  // run start 1000
        std::vector<float> values;
        int usable;
    };
    // The next bit pattern after the marker, which is the closest a different float can come to
    // it. A comparison with any tolerance would take it for missing.
    const float ONE_BIT_OFF = std::bit_cast<float>(std::bit_cast<uint32_t>(MISSING) + 1);
    // With the start at 1000, the times 1001, 1002, 999, 1003 and four values count 1, 2, then 1
    // again at 999, then 2, which is enough to plot. If the last value is missing the count stays
    // at 1, which is not, although three points hold a value.
    const Case cases[] = {
        {"two after the start", {1001, 1002}, {1, 2}, 2},
        {"one at the start, one after", {1000, 1001}, {1, 2}, 2},
        {"one at the start only", {1000}, {1}, 1},
        {"one before the start only", {900, 1000}, {1, MISSING}, 1},
        {"only one after", {1001, 1002}, {MISSING, 2}, 1},
        {"all missing", {1001, 1002, 1003}, {MISSING, MISSING, MISSING}, 0},
        {"marker one bit off is a value", {1001, 1002}, {ONE_BIT_OFF, ONE_BIT_OFF}, 2},
        // A late point at or before the start restarts the count.
        {"restart out of order", {1001, 1002, 999, 1003}, {1, 2, 3, MISSING}, 1},
        {"restart then one more", {1001, 1002, 999, 1003}, {1, 2, 3, 4}, 2},
        {"missing start point does not restart", {1001, 1002, 999}, {1, 2, MISSING}, 2},
        // Only the points that hold a value count.
        {"fewer values than times", {1001, 1002, 1003}, {1}, 1},
        {"no values", {1001, 1002, 1003}, {}, 0},
        {"signed clock comparison", {-5, 1001}, {1, 2}, 2},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        set_times(1, c.times);
        channels({{"O3", 1, 1, 1, c.values}});
        species({"O3"});
        // Two usable points are the least that is plotworthy.
        const bool worthy = c.usable > 1;
        const spl::Plotworthiness w = spl::plotworthiness(run(), 1);
        EXPECT_EQ(w.reason, worthy ? spl::Worth::Plotworthy : spl::Worth::TooFewPoints) << c.what;
        EXPECT_EQ(w.usable, c.usable) << c.what;
        int status = select();
        EXPECT_EQ(chosen(1), worthy ? 1 : 0) << c.what;
        // The run has one channel and one species, so rejecting that channel leaves nothing to
        // plot and the selection ends the program with status 1.
        EXPECT_EQ(status, worthy ? -1 : 1) << c.what;
        if (!worthy) {
            EXPECT_EQ(console(), "\r\nRun R1 has no plotworthy channels.\r\n") << c.what;
        }
    }
}

TEST_F(Selection, TimeSetNumbers) {
    // 0, a set the run does not have, numbers outside the table, and a set of no times: no
    // point is counted, and the reason says which.
    struct Case {
        int16_t tset;
        bool no_times;  // time set 1 has no times
        spl::Worth reason;
    };
    using enum spl::Worth;
    // The expected reasons put the edge of the table between 40 and 41: 40 is a valid number whose
    // set holds no times, while 41 and -1 are no sets at all. The last case has a valid number
    // too, but its times are taken away first.
    for (const Case& c :
         {Case{0, false, NoTimeSet}, Case{2, false, NoTimes}, Case{40, false, NoTimes},
          Case{-1, false, NoSuchTimeSet}, Case{41, false, NoSuchTimeSet},
          Case{32767, false, NoSuchTimeSet}, Case{1, true, NoTimes}}) {
        TearDown();
        SetUp();
        if (c.no_times) set_times(1, {});
        channels({{"O3", 1, 1, c.tset}});
        species({"O3"});
        const spl::Plotworthiness w = spl::plotworthiness(run(), 1);
        EXPECT_EQ(w.reason, c.reason) << c.tset;
        EXPECT_EQ(w.usable, 0) << c.tset;
        EXPECT_EQ(select(), 1) << c.tset;
    }
}

TEST_F(Selection, OneSidedRunTakesEveryChannelAndDropsTheSideLetter) {
    channels({{"O3", 1, 2}});
    species({"O3"});
    spl::CommandLine& cmd = spl::state().cmd;
    // The id is three characters, of which the first two are the run and the last the side letter.
    // As the run has one side, LRUNID must come back as 2 and the requested side 2 as 1, and the
    // channel marked side 2 is taken for side 1.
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
    // The NO channel sits on side 3 and so matches neither side that is selected.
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
    // O3 counts on both sides for each of its two entries, which makes four, and NO2 adds one on
    // side 2. The count is thus of filled species and side places, not of distinct channels.
    EXPECT_EQ(spl::state().sel.NPLOTW, 5);

    // Now side 2 alone is asked for. Side 1 stays empty although a channel for it exists, and the
    // run id keeps its full length because the run really has two sides.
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

// The usable-point count as one plain pass over the points, first to last: a usable point
// at or before the run start restarts the count at 1.
int plain_usable_points(const pelk::RunRecord& run, int16_t b) {
    const int16_t t = run.CHANTAB.CHTSET(b);
    // This test has to come before the reads below, since t is used as an index into the time set
    // table.
    if (t <= 0 || t > pelk::MAXT) return 0;
    // A point needs both a time and a value, and neither count may lead past the table, so the
    // smallest of the three wins. A negative count makes the loop run zero times and the result 0.
    const int last = std::min<int>({run.TSETTAB.TSNPT(t), run.CHANTAB.CHNPT(b), pelk::MAXN});
    int NUSE = 0;
    for (int p = 1; p <= last; ++p) {
        if (std::bit_cast<uint32_t>(run.CHVAL(p, b)) == std::bit_cast<uint32_t>(MISSING)) continue;
        // A restart gives 1 and not 0, because the point at or before the start is itself usable.
        NUSE = run.TSETTAB.TSTIME(p, t) <= run.RUNHDR.CLKA ? 1 : NUSE + 1;
    }
    return NUSE;
}

// A point count: mostly any, often one next to a block edge of the count, sometimes beyond
// the table or negative.
int16_t random_count(std::mt19937& rng) {
    static constexpr int16_t edges[] = {0,  1,  2,  15,  16,  17,  63, 64,   65,    79,
                                        80, 81, 96, 399, 400, 401, -1, -400, 32767, -32768};
    // A quarter of the draws are edge values, a quarter are short counts below 40, and the
    // remaining half are spread over 0 to 419.
    switch (rng() % 4) {
        case 0:
            return edges[rng() % std::size(edges)];
        case 1:
            return static_cast<int16_t>(rng() % 40);
        default:
            return static_cast<int16_t>(rng() % 420);
    }
}

// The decisions the selection keeps for a tool: per species and side its choice, whether the
// choice was judged and the verdict; they are the selection's, and keeping them changes
// neither the choice nor the console.
TEST_F(Selection, DecisionsAreTheSelectionsOwn) {
    // Used twice, each time on a fresh state, so that the run without the decisions record and the
    // run with it start from the same input and their console texts can be compared.
    const auto setup = [&] {
        run().RUNHDR.NSIDE = 2;
        run().RUNHDR.NTSET = 2;
        set_times(2, {1001});
        // On side 1, channels 1 and 2 tie for O3, and NO has channel 5 with no time set. On side
        // 2, O3 has channel 3 with three good points, and NO has channel 4, whose time set 2 holds
        // a single time, so just one of its three values counts.
        channels({{"O3", 1, 1}, {"O3", 1, 1}, {"O3", 2, 2}, {"NO", 3, 2, 2}, {"NO", 1, 1, 0}});
        species({"O3", "NO", "CO"});
    };
    setup();
    EXPECT_EQ(select(), -1);
    const std::string plain = console();
    TearDown();
    SetUp();
    setup();
    const auto decided = std::make_unique<spl::SelectionDecisions>();
    EXPECT_EQ(select("R1", 0, decided.get()), -1);
    EXPECT_EQ(console(), plain);
    EXPECT_EQ(plain, "\r\nMore than one O3       with priority       1\r\n");
    struct Expect {
        int k, s;
        int16_t best, ncand;
        bool ambiguous, judged;
        spl::Worth reason;
        int usable;
    };
    // In the first row the best channel is still recorded as 1 although the tie means it is not
    // used, and it is never judged. CO has no candidates, so its rows show channel 0.
    const Expect expected[] = {
        {1, 1, 1, 2, true, false, {}, 0},  // a tie at priority 1
        {1, 2, 3, 1, false, true, spl::Worth::Plotworthy, 3},
        {2, 1, 5, 1, false, true, spl::Worth::NoTimeSet, 0},
        {2, 2, 4, 1, false, true, spl::Worth::TooFewPoints, 1},
        {3, 1, 0, 0, false, false, {}, 0},  // no channel of the name
        {3, 2, 0, 0, false, false, {}, 0},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE("species " + std::to_string(e.k) + " side " + std::to_string(e.s));
        const spl::SideDecision& d = decided->side(e.k, e.s);
        EXPECT_EQ(d.choice.B, e.best);
        EXPECT_EQ(d.choice.NCAND, e.ncand);
        EXPECT_EQ(d.choice.ambiguous, e.ambiguous);
        EXPECT_EQ(d.judged, e.judged);
        if (e.judged) {
            EXPECT_EQ(d.worth.reason, e.reason);
            EXPECT_EQ(d.worth.usable, e.usable);
        }
        // Rebuilds the selection's result from the record alone. For NO on side 2 the best is
        // channel 4, but its verdict is too few points, so the chosen channel must be 0.
        const bool kept = d.judged && d.worth.reason == spl::Worth::Plotworthy;
        EXPECT_EQ(chosen(e.k, e.s), kept ? d.choice.B : 0);
    }
}

TEST_F(Selection, UsablePointsMatchThePlainCount) {
    std::mt19937 rng(14032);
    // Apart from the marker itself, all of these are values that count, including the NaNs, the
    // marker with its sign turned, and its two neighbours in bit pattern.
    const float specials[] = {
        MISSING,
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::signaling_NaN(),
        std::bit_cast<float>(std::bit_cast<uint32_t>(MISSING) | 0x80000000u),  // negative
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        0.0f,
        -0.0f,
        -1.5f,
        std::bit_cast<float>(std::bit_cast<uint32_t>(MISSING) + 1),
        std::bit_cast<float>(std::bit_cast<uint32_t>(MISSING) - 1),
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(),
    };
    // The shares are drawn per trial, so that some trials have no missing points, some have
    // nothing else, and restarts range from none, through about one in 500 points, to every point.
    const double missing_share[] = {0, 0.05, 0.5, 0.95, 1};
    const double restart_share[] = {0, 0.002, 0.02, 0.2, 1};
    // At the smallest clock value nothing can be before the start, and at the greatest nothing can
    // be after it. Comparisons that go wrong at the ends of the range show up here.
    const int32_t starts[] = {std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), -1, 0, 10600};
    pelk::RunRecord& r = run();
    // The vector build can only be run where the processor has the lanes.
    const bool vector = spl::vector_count_available();
    if (!vector) std::printf("no 256-bit vector lanes here: the vector build is not run\n");
    int restarted = 0, counted = 0;  // how often the cases met the interesting paths
    for (int trial = 0; trial < 6000; ++trial) {
        const int16_t b = static_cast<int16_t>(rng() % pelk::MAXC + 1);
        int16_t t = static_cast<int16_t>(rng() % pelk::MAXT + 1);
        // One trial in fifty takes a number around the ends of the table: -2 to 2, or 39 to 43.
        // The sum is unsigned, so a negative result wraps, and the narrowing cast turns it back
        // into the small negative number.
        if (rng() % 50 == 0)
            t = static_cast<int16_t>(static_cast<int>(rng() % 5) - 2 + 41 * (rng() % 2));
        r.CHANTAB.CHTSET(b) = t;
        r.CHANTAB.CHNPT(b) = random_count(rng);
        // Times are written to a set inside the table even when t lies outside it. When t and tt
        // differ, the channel names no valid set and the expected count is 0.
        const int16_t tt = std::clamp<int16_t>(t, 1, pelk::MAXT);
        r.TSETTAB.TSNPT(tt) = random_count(rng);
        const int32_t clka =
            rng() % 4 == 0 ? starts[rng() % std::size(starts)] : static_cast<int32_t>(rng());
        r.RUNHDR.CLKA = clka;
        const double pm = missing_share[rng() % std::size(missing_share)];
        const double pr = restart_share[rng() % std::size(restart_share)];
        std::uniform_real_distribution<double> share(0, 1);
        // Every entry of the column and of the time set, also those beyond the counts.
        for (int p = 1; p <= pelk::MAXN; ++p) {
            float v;
            if (share(rng) < pm)
                v = MISSING;
            else if (rng() % 4 == 0)
                v = specials[rng() % std::size(specials)];
            else
                v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
            r.CHVAL(p, b) = v;
            int32_t time;
            if (share(rng) < pr) {  // at or before the start
                // At the smallest clock value the start itself is the one choice left, because
                // subtracting from it would overflow.
                time = rng() % 2 == 0 || clka == std::numeric_limits<int32_t>::min()
                           ? clka
                           : clka - 1 - static_cast<int32_t>(rng() % 1000);
                // A time at the far end of the range catches a comparison made by subtraction:
                // with the start at 10600 the difference does not fit 32 bits and would come out
                // with the wrong sign.
                if (clka > std::numeric_limits<int32_t>::min() + 2000 && rng() % 8 == 0)
                    time = std::numeric_limits<int32_t>::min();
            } else if (clka == std::numeric_limits<int32_t>::max()) {
                // With this start each usable point restarts the count, so the result can be no
                // more than 1.
                time = clka;  // nothing is after the greatest clock value
            } else {
                // Half of these times are the very first clock value after the start, which
                // separates "at" from "after" by one. The sums cannot overflow, as the greatest
                // start was dealt with above.
                time = rng() % 2 == 0 ? clka + 1
                                      : std::max<int32_t>(clka + 1, static_cast<int32_t>(rng()));
            }
            r.TSETTAB.TSTIME(p, tt) = time;
        }
        const int want = plain_usable_points(r, b);
        // The text is built when a check fails and not before, since the right side of << is
        // evaluated just then. That matters with up to three checks in each of 6000 trials.
        const auto where = [&] {
            return "trial " + std::to_string(trial) + ": channel " + std::to_string(b) +
                   " time set " + std::to_string(t) + " of " + std::to_string(r.TSETTAB.TSNPT(tt)) +
                   " points, " + std::to_string(r.CHANTAB.CHNPT(b)) + " values";
        };
        // The count the program takes, and each of its builds whichever of them the
        // processor makes the program take.
        EXPECT_EQ(spl::usable_points(r, b), want) << where();
        EXPECT_EQ(spl::usable_points_base(r, b), want) << "base build, " << where();
        if (vector) {
            EXPECT_EQ(spl::usable_points_vector(r, b), want) << "vector build, " << where();
        }
        if (want > 0) ++counted;
        int usable = 0;
        const int last = std::min<int>({r.TSETTAB.TSNPT(tt), r.CHANTAB.CHNPT(b), pelk::MAXN});
        // Counts the usable points without any restart. The test of t against tt keeps it at 0
        // when the channel's time set number is outside the table.
        for (int p = 1; p <= last && t == tt; ++p)
            usable += std::bit_cast<uint32_t>(r.CHVAL(p, b)) != std::bit_cast<uint32_t>(MISSING);
        // A result below the plain total means a restart threw points away, and one above 1 means
        // counting went on afterwards. The times 1001, 1002, 999, 1003 after a start of 1000 are
        // such a case: four usable points, count 2.
        if (want > 1 && want < usable) ++restarted;
    }
    // These floors keep the comparison from passing on trivial input. If the generator is changed
    // so that most counts are 0 or restarts are rare, the test fails here.
    EXPECT_GT(counted, 2000);
    EXPECT_GT(restarted, 500);
}

// The priority choice as one plain scan of the channels in channel order.
spl::Choice plain_choice(const pelk::RunRecord& run, const recio::Text<8>& name, int16_t s) {
    // B is the best channel and R the runner-up, with their priorities in PB and PR. Channel
    // numbers begin at 1, so 0 can stand for none, and the scan relies on a new Choice starting
    // with B, R and NCAND at 0.
    spl::Choice ch;
    const int nchan = std::min<int>(run.RUNHDR.NCHAN, pelk::MAXC);
    for (int16_t c = 1; c <= nchan; ++c) {
        if (!(run.CHANTAB.CHNAME(c) == name)) continue;
        // The side counts just when the run has more than one. The candidate is recorded after
        // both tests, so CAND holds the matching channels in ascending order.
        if (run.RUNHDR.NSIDE > 1 && run.CHANTAB.CHSIDE(c) != s) continue;
        ch.CAND[ch.NCAND++] = c;
        const int16_t P = run.CHANTAB.CHPRI(c);
        if (ch.B == 0) {
            ch.B = c;
            ch.PB = P;
        } else if (P < ch.PB) {
            // The displaced best becomes the runner-up, replacing whichever was there. Priorities
            // 2, 1, 1 go: best 1; then best 2 with runner-up 1 at priority 2; then runner-up 3 at
            // priority 1, which ties with the best.
            ch.R = ch.B;
            ch.PR = ch.PB;
            ch.B = c;
            ch.PB = P;
        } else {
            // Equal priority lands here too, so the earlier channel stays best. The runner-up is
            // overwritten even by a worse one: for 1, 1, 2 it ends as channel 3 with priority 2,
            // and the tie between the first two goes unnoticed.
            ch.R = c;
            ch.PR = P;
        }
    }
    // Needing a runner-up keeps a lone channel from being called ambiguous. Ties at 3 or above are
    // settled for the first channel.
    ch.ambiguous = ch.R != 0 && ch.PR == ch.PB && ch.PB <= 2;
    return ch;
}

// Takes exactly eight characters and the terminator, so a literal of another length does not
// compile. The bytes are copied as they are, which keeps zero bytes that an ordinary C string
// would end at.
recio::Text<8> raw_name(const char (&bytes)[9]) {
    recio::Text<8> t;
    std::memcpy(t.data(), bytes, 8);
    return t;
}

TEST_F(Selection, ChannelIndexMatchesThePlainScan) {
    std::mt19937 rng(1403);
    // Names alike but for one byte (case, blanks, the last character, a zero byte), and the
    // zero bytes of a channel never read.
    const std::vector<recio::Text<8>> alike = {
        raw_name("O3      "),         raw_name("o3      "), raw_name(" O3     "),
        raw_name("O3     \0"),        raw_name("ABCDEFGH"), raw_name("ABCDEFGI"),
        raw_name("BBCDEFGH"),         raw_name("NO2     "), raw_name("NO      "),
        raw_name("\0\0\0\0\0\0\0\0"), raw_name("        "),
    };
    // Many distinct names over a few letters, so that the index fills up.
    std::vector<recio::Text<8>> many;
    for (int i = 0; i < 200; ++i) {
        char n[9] = "        ";
        // Lengths run from 1 to 8 over three letters, and the rest of the buffer stays blank.
        // Short names therefore repeat within the pool while long ones are mostly distinct.
        for (int j = 0; j < 1 + i % 8; ++j) n[j] = static_cast<char>('A' + rng() % 3);
        many.push_back(raw_name(n));
    }
    // The doubled entries make ties at 1, 2 and 3 frequent, on both sides of the limit for
    // ambiguity, and the extremes check that the priorities are compared as signed 16-bit numbers.
    const int16_t priorities[] = {-32768, -1, 0, 1, 1, 2, 2, 3, 3, 4, 32767};
    const int16_t sides[] = {1, 1, 2, 2, 0, 3, -1};
    const int16_t nsides[] = {0, 1, 2, 2, 3};
    pelk::RunRecord& r = run();
    for (int trial = 0; trial < 400; ++trial) {
        const std::vector<recio::Text<8>>& pool = trial % 2 ? alike : many;
        // Two trials in four draw from the whole pool. The others use just its first 2 to 6 names,
        // which gives each name many candidates and long lists to compare.
        const int npool = trial % 4 < 2 ? static_cast<int>(pool.size()) : 2 + trial % 5;
        r.RUNHDR.NSIDE = nsides[rng() % std::size(nsides)];
        // One trial in eight has a count between -100 and 99, so that a negative count is met as
        // well. It has to give no candidates, as in the plain scan.
        r.RUNHDR.NCHAN = rng() % 8 == 0 ? static_cast<int16_t>(rng() % 200) - 100
                                        : static_cast<int16_t>(rng() % (pelk::MAXC + 1));
        // Channels beyond NCHAN are filled with names from the same pool, so a lookup that does
        // not stop at NCHAN finds false candidates.
        for (int c = 1; c <= pelk::MAXC; ++c) {
            r.CHANTAB.CHNAME(c) = pool[rng() % static_cast<unsigned>(npool)];
            r.CHANTAB.CHPRI(c) = priorities[rng() % std::size(priorities)];
            r.CHANTAB.CHSIDE(c) = sides[rng() % std::size(sides)];
        }
        spl::ChannelIndex index;
        // The index is built after the run is complete, and a new one is used for each trial.
        index.build(r);
        // The whole pool is asked for even when few of its names were placed, so names without a
        // channel are looked up too. Sides 0 and 3 are asked for along with the usual two.
        for (const recio::Text<8>& name : pool) {
            for (int16_t s : {1, 2, 0, 3}) {
                const spl::Choice want = plain_choice(r, name, s);
                // Both forms of the lookup are checked, the one through the index and the one on
                // the run record itself.
                for (const spl::Choice& got :
                     {spl::choose_channel(index, name, s), spl::choose_channel(r, name, s)}) {
                    const std::string what = "trial " + std::to_string(trial) + " name '" +
                                             std::string(name.view()) + "' side " +
                                             std::to_string(s);
                    EXPECT_EQ(got.B, want.B) << what;
                    EXPECT_EQ(got.R, want.R) << what;
                    EXPECT_EQ(got.PB, want.PB) << what;
                    EXPECT_EQ(got.PR, want.PR) << what;
                    EXPECT_EQ(got.ambiguous, want.ambiguous) << what;
                    // Comparing the lists as vectors checks their order as well as their members.
                    EXPECT_EQ(std::vector<int16_t>(got.CAND, got.CAND + got.NCAND),
                              std::vector<int16_t>(want.CAND, want.CAND + want.NCAND))
                        << what;
                }
            }
        }
    }
}

// ---- the channel a data line names ------------------------------------------------------

struct Named {
    recio::Text<8> name;
    int16_t pri = 1;
    int16_t side = 1;
    // This is an index into the instrument table, not the identifier: with the table set up below,
    // 1 leads to identifier 7. The default 0 points at no record, and such a channel shows
    // identifier 0.
    int16_t inst = 0;  // CHINST
};

// Instrument records 1 to 3 with identifiers 7, -9999 and -10000.
void named_channels(pelk::RunRecord& r, int16_t nside, const std::vector<Named>& chs) {
    r.RUNHDR.NSIDE = nside;
    r.RUNHDR.NCHAN = static_cast<int16_t>(chs.size());
    r.INSTTAB.INSTID(1) = 7;
    r.INSTTAB.INSTID(2) = -9999;
    r.INSTTAB.INSTID(3) = -10000;
    for (std::size_t i = 0; i < chs.size(); ++i) {
        const int c = static_cast<int>(i + 1);
        r.CHANTAB.CHNAME(c) = chs[i].name;
        r.CHANTAB.CHPRI(c) = chs[i].pri;
        r.CHANTAB.CHSIDE(c) = chs[i].side;
        r.CHANTAB.CHINST(c) = chs[i].inst;
    }
}

TEST_F(Selection, DataLineNamesAChannel) {
    using spl::LETTER_CASE;
    using spl::PADDING;
    const recio::Text<8> O3 = "O3";
    const recio::Text<8> O3_NUL = raw_name("O3\0\0\0\0\0\0");
    struct Case {
        const char* what;
        int16_t nside;
        std::vector<Named> channels;
        recio::Text<8> name;
        std::optional<int> id;  // none: asterisks
        // 0 stands for a line that carries no side.
        int side;
        int16_t channel;
        // The channels whose names differ from the line's just in padding or letter case, each
        // with flags for what differs. They are reported beside the match and never take its
        // place.
        std::vector<std::pair<int16_t, uint8_t>> twins;
    };
    // For the identifier 7, channel 1 shows 0 and channel 2 shows 7 through record 1, so channel 2
    // matches despite its worse priority. The name "o3" with a NUL differs from "O3" in both ways
    // and carries both flags. On a two-sided run the side limits the twins too: for side 2,
    // channel 3 is listed and channel 4 on side 1 is not.
    const std::vector<Case> cases = {
        {"one channel", 1, {{O3}}, O3, 0, 0, 1, {}},
        {"the lowest priority wins", 1, {{O3, 2}, {O3, 1}, {O3, 3}}, O3, 0, 0, 2, {}},
        {"then the first", 1, {{O3, 3}, {O3, 1}, {O3, 1}}, O3, 0, 0, 2, {}},
        {"a tie at priority 1 still names the first", 1, {{O3, 1}, {O3, 1}}, O3, 0, 0, 1, {}},
        {"the identifier picks among the name's channels",
         1,
         {{O3, 1, 1, 0}, {O3, 2, 1, 1}},
         O3,
         7,
         0,
         2,
         {}},
        {"another identifier names none", 1, {{O3, 1, 1, 1}}, O3, 0, 0, 0, {}},
        {"an index outside the instrument table shows 0",
         1,
         {{O3, 1, 1, 21}, {O3, 2, 1, -1}},
         O3,
         0,
         0,
         1,
         {}},
        {"-9999 fits the field", 1, {{O3, 1, 1, 2}}, O3, -9999, 0, 1, {}},
        {"asterisks name none", 1, {{O3, 1, 1, 3}, {O3, 2}}, O3, std::nullopt, 0, 0, {}},
        {"-10000 is never written, so it names none", 1, {{O3, 1, 1, 3}}, O3, -10000, 0, 0, {}},
        {"a NUL-padded twin of lower priority is not the line's channel",
         1,
         {{O3, 1}, {O3_NUL, 0}},
         O3,
         0,
         0,
         1,
         {{2, PADDING}}},
        {"a name padded with NULs names its own channel",
         1,
         {{O3, 0}, {O3_NUL, 1}},
         O3_NUL,
         0,
         0,
         2,
         {{1, PADDING}}},
        {"letter case counts",
         1,
         {{"o3", 0}, {"O3", 1}, {raw_name("o3\0     "), 0}},
         O3,
         0,
         0,
         2,
         {{1, LETTER_CASE}, {3, LETTER_CASE | PADDING}}},
        {"a twin's twin: no channel of the name, twins still shown",
         1,
         {{O3_NUL, 0}},
         O3,
         0,
         0,
         0,
         {{1, PADDING}}},
        {"names alike only in their start are no twins",
         1,
         {{" O3", 0}, {"O3X", 0}, {raw_name("O3\0X    "), 0}},
         O3,
         0,
         0,
         0,
         {}},
        {"one side: the line's side is not looked at", 1, {{O3, 1, 2}}, O3, 0, 1, 1, {}},
        {"two sides: the side of the line",
         2,
         {{O3, 0, 1}, {O3, 1, 2}, {O3_NUL, 0, 2}, {O3_NUL, 0, 1}},
         O3,
         0,
         2,
         2,
         {{3, PADDING}}},
        {"two sides, a line without a side: every side",
         2,
         {{O3, 1, 1}, {O3, 0, 2}, {O3_NUL, 0, 1}},
         O3,
         0,
         0,
         2,
         {{3, PADDING}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the run record is enough here, since these checks use neither the command line
        // nor the console.
        pelk::reset(run());
        named_channels(run(), c.nside, c.channels);
        const spl::SeriesMatch m = spl::match_series(run(), c.name, c.id, c.side);
        EXPECT_EQ(m.channel, c.channel);
        // Gathered into a vector so that one comparison covers the number of twins, their order
        // and their flags.
        std::vector<std::pair<int16_t, uint8_t>> twins;
        twins.reserve(static_cast<std::size_t>(m.twins.NTWIN));
        for (int i = 0; i < m.twins.NTWIN; ++i)
            twins.emplace_back(m.twins.TWIN[i].channel, m.twins.TWIN[i].differs);
        EXPECT_EQ(twins, c.twins);
    }
}

// On random runs, the line written for every chosen channel names that channel back, unless
// its identifier does not fit the line.
TEST_F(Selection, DataLineNamesTheChosenChannel) {
    std::mt19937 rng(2511);
    const std::vector<recio::Text<8>> names = {
        raw_name("O3      "),  raw_name("o3      "), raw_name("O3\0\0\0\0\0\0"),
        raw_name("O3     \0"), raw_name("NO2     "), raw_name("no2\0\0\0\0\0"),
    };
    const int16_t priorities[] = {-1, 0, 1, 1, 2, 3, 3, 4};
    // The field for the identifier is five characters wide, so -9999 and 32767 fit, while -10000
    // and -32768 do not.
    const int16_t identifiers[] = {0, 7, -9999, -10000, 32767, -32768};
    // 1 to 6 lead to the records filled below, and 0, -1 and 21 lead to none.
    const int16_t indexes[] = {0, 1, 2, 3, 4, 5, 6, -1, 21};
    pelk::RunRecord& r = run();
    int named = 0, unwritten = 0;
    for (int trial = 0; trial < 300; ++trial) {
        pelk::reset(r);
        r.RUNHDR.NSIDE = static_cast<int16_t>(rng() % 3);
        r.RUNHDR.NCHAN = static_cast<int16_t>(1 + rng() % 12);
        for (int i = 1; i <= 6; ++i)
            r.INSTTAB.INSTID(i) = identifiers[rng() % std::size(identifiers)];
        for (int c = 1; c <= r.RUNHDR.NCHAN; ++c) {
            r.CHANTAB.CHNAME(c) = names[rng() % names.size()];
            r.CHANTAB.CHPRI(c) = priorities[rng() % std::size(priorities)];
            r.CHANTAB.CHSIDE(c) = static_cast<int16_t>(1 + rng() % 2);
            r.CHANTAB.CHINST(c) = indexes[rng() % std::size(indexes)];
        }
        for (const recio::Text<8>& name : names) {
            const spl::SideRange sides = spl::selected_sides(r.RUNHDR.NSIDE, 0);
            for (int16_t s = sides.first; s <= sides.last; ++s) {
                const spl::Choice ch = spl::choose_channel(r, name, s);
                // Nothing is plotted for a missing or ambiguous choice, so there is no line to
                // trace back.
                if (ch.B == 0 || ch.ambiguous) continue;
                // The line as the plot file has it: the name, I5 of the identifier, and I2 of
                // the side on a two-sided run.
                const int id = pelk::instrument_id(r, ch.B);
                const std::optional<int> written =
                    id < -9999 ? std::nullopt : std::optional<int>(id);
                const int side = r.RUNHDR.NSIDE > 1 ? r.CHANTAB.CHSIDE(ch.B) : 0;
                const spl::SeriesMatch m = spl::match_series(r, name, written, side);
                // The match must agree because the chosen channel has the lowest priority number,
                // and is the first with it, among all channels of its name and side. It is
                // therefore also first among those that share its identifier.
                EXPECT_EQ(m.channel, written ? ch.B : 0)
                    << "trial " << trial << " channel " << ch.B << " side " << s;
                EXPECT_EQ(spl::written_identifier(r, ch.B), written);
                (written ? named : unwritten) += 1;
            }
        }
    }
    // Both outcomes must occur often enough, or the test would no longer show that lines are
    // traced back and that unwritable identifiers are refused.
    EXPECT_GT(named, 500);
    EXPECT_GT(unwritten, 50);
}

}  // namespace
