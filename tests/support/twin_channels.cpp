/*
 * Builds channels that differ only in padding, letter case, priority or instrument, and turns each
 * set into a complete run description. twin_cases holds the channels with the choice expected per
 * side, and twins_run copies them, puts them on one time set and replaces their values. The values
 * differ from channel to channel, so a test can tell from the numbers which twin was taken.
 */
#include "tests/support/twin_channels.h"

#include <utility>

#include "examples/sample_run.h"

namespace testing_support {

pelk::Channel named(std::string name, int16_t side, int16_t pri, int16_t inst) {
    pelk::Channel c;
    c.CHNAME = std::move(name);
    c.CHSIDE = side;
    c.CHPRI = pri;
    c.CHINST = inst;
    return c;
}

const std::vector<TwinCase>& twin_cases() {
    // The length is given because a string made from a plain literal would end at the first NUL:
    // six letters and two NULs make 8 bytes. The table below uses it, so it must be initialized
    // first.
    static const std::string NUL2("ETHENE\0\0", 8);
    static const std::vector<TwinCase> cases = {
        {"NUL-padded twin with a lower priority",
         1,
         {named("ETHENE", 1, 1), named(NUL2, 1, 0)},
         "ETHENE\n",
         {1}},
        {"the species list names the NUL-padded one",
         1,
         {named("ETHENE", 1, 0), named(NUL2, 1, 1)},
         NUL2 + "\n",
         {2}},
        {"letter-case twin",
         1,
         {named("ETHENE", 1, 1), named("Ethene", 1, 0), named(std::string("ethene\0\0", 8), 1, 0)},
         "ETHENE\n",
         {1}},
        {"equal in all 8 bytes and identifier, the lower priority later",
         1,
         {named("ETHENE", 1, 3), named("ETHENE", 1, 2), named("ETHENE", 1, 1, 2)},
         "ETHENE\n",
         {3}},
        {"equal in all 8 bytes and identifier, equal priorities above 2",
         1,
         {named("ETHENE", 1, 4), named("ETHENE", 1, 4)},
         "ETHENE\n",
         {1}},
        {"an identifier of *****",
         1,
         {named("ETHENE", 1, 1, 1), named("ETHENE", 1, 2)},
         "ETHENE\n",
         {0}},
        {"two sides: twins of the line's side only",
         2,
         {named("ETHENE", 1, 1), named(NUL2, 2, 0), named("ETHENE", 2, 1), named(NUL2, 1, 0)},
         "ETHENE\n",
         {1, 3}},
    };
    return cases;
}

pelk::RunDescription twins_run(const TwinCase& c) {
    pelk::RunDescription d;
    d.NSIDE = c.nside;
    d.CLKA = 10900;
    d.CLKB = 11700;
    d.timesets = {pelk::TimeSet{{}, sample::every(1000, 1600, 30)}};
    d.channels = c.channels;
    for (std::size_t i = 0; i < d.channels.size(); ++i) {
        d.channels[i].CHTSET = 1;
        d.channels[i].values.clear();
        // The first channel gets the 3 values 1.0, 1.1 and 1.2, the second the 4 values 2.0 to
        // 2.3, so both the count and the whole part identify a channel.
        for (std::size_t p = 0; p < i + 3; ++p)
            d.channels[i].values.push_back(static_cast<float>(i + 1) +
                                           static_cast<float>(p) / 10.0f);
    }
    pelk::Instrument low;  // identifier 1: too small for the data line's 5 columns
    // With its sign, -10000 takes six characters.
    low.INSTID = -10000;
    low.INSTNM = "LOW";
    pelk::Instrument ok;  // identifier 2
    ok.INSTID = 42;
    ok.INSTNM = "OK";
    d.instruments = {low, ok};
    return d;
}

}  // namespace testing_support
