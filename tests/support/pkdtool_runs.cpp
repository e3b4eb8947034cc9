/*
 * Builds run descriptions in memory and pairs them with command lines, site files and the lines
 * explain is expected to print. The round-trip runs and the small run are handed out as
 * descriptions, while the explain cases turn theirs into file bytes at once. set_up_site later
 * writes one case to disk, taking the run file's name from the first argument and its place from
 * the config flag. A case's arguments, config flag and expected lines therefore depend on each
 * other and have to change together.
 */
#include "tests/support/pkdtool_runs.h"

#include <bit>
#include <limits>
#include <utility>

#include "examples/sample_run.h"
#include "fixtures/RunFixtures.h"

namespace testing_support {

using pelk::Bytes;
using pelk::RecordKind;

std::vector<std::pair<const char*, pelk::RunDescription>> round_trip_runs() {
    std::vector<std::pair<const char*, pelk::RunDescription>> runs;
    runs.emplace_back("sample", sample::abc123());
    runs.emplace_back("largest", pelk::largest_run());

    pelk::RunDescription f1;
    f1.FMTTYP = 1;
    // 5123 reads as 50123; explain_cases expects the same conversion in its old RUNNUM case.
    f1.RUNNUM = 5123;  // old form: the reader converts it
    f1.CLKB = 52400;   // no end time for the reader
    // 0xFC and 0xFD are also the signature bytes that open a marked or a counted file, so here
    // they have to pass as plain data.
    f1.HVAL3 = pelk::val4(0xFC, 0xFD, 0xFE, 0xFF);
    // Five bytes: two high ones, a control byte, a quote and a backslash. The last two are the
    // ones that quoted text must escape.
    f1.HTXT4 = std::string("\xfc\xfe\x01\"\\", 5);
    // O3 and NO are also channels of this run; EXTRA has no channel, so its entry has to survive
    // without one.
    f1.aux1 = {{"O3", pelk::val4(1u)}, {"NO", pelk::val4(2u)}, {"EXTRA", pelk::val4(0xFEFEFEFEu)}};
    // The first set leaves its leading number unset and has two times; the second gives -3 beside
    // an empty list, so that number cannot be rebuilt from the list.
    f1.timesets = {pelk::TimeSet{{}, {10800, 10900}}, pelk::TimeSet{-3, {}}};
    pelk::Channel c;
    c.CHNAME = "O3";
    c.CHUNIT = 0;  // the reader makes it 8
    c.CHW16 = 0;   // the reader makes it -9999
    c.CHV18 = pelk::val4(0xDEADBEEFu);
    c.CHW01 = -1;
    c.CHW17 = 32767;
    // Six values beside a first time set of two times. The NaNs, the negative zero and the
    // subnormal 1e-40f test that the bits are carried: 0x7F800001 is a signalling NaN whose
    // payload a conversion could change, and -0.0f compares equal to 0.0f, so a comparison with ==
    // would miss a lost sign and would fail on the NaNs.
    c.values = {0.25f,
                9.9999E9f,
                std::numeric_limits<float>::quiet_NaN(),
                -0.0f,
                std::bit_cast<float>(0x7F800001u),
                1e-40f};
    // Point 9 lies beyond the six values, and point 1 comes last with a blank flag, so neither
    // sorting the list nor dropping blank flags would keep it unchanged.
    c.flags = {{2, "XX"}, {2, "YY"}, {9, "OU"}, {1, "  "}};  // a repeat, a point outside
    pelk::Channel none;
    none.CHNAME = "NO";
    none.CHTSET = 0;
    none.CHNPT = -1;  // a data record with nothing taken from it
    f1.channels = {c, none};
    pelk::Instrument in;
    in.INSTID = -5;
    in.INSTW = {1, -2, 3, -4, 5, -6};
    in.INSTNM = "NAME";
    in.INSTDS = "DESCRIPTION";
    in.INSTV = pelk::val4(7u);
    f1.instruments = {in};
    f1.NCOMM = 9;  // the file's count; the reader counts for itself
    // The counts cover four situations: unset with text, 2 for a text of 21 characters, 90 for
    // exactly 90 characters, and unset with an empty text.
    f1.comments = {{'C', {}, "short"},
                   {'\xfe', 2, "longer than its count"},
                   {'X', 90, std::string(90, 'z')},
                   {'E', {}, ""}};
    runs.emplace_back("format 1, repaired values", f1);

    // FMTTYP keeps its default here, unlike in f1, where it is set to 1.
    pelk::RunDescription f2;
    f2.NSIDE = 2;
    f2.timesets = {pelk::TimeSet{{}, {10800, 10900, 11000}}};
    for (int i = 0; i < 3; ++i) {
        pelk::Channel ch;
        ch.CHNAME = "SP" + std::to_string(i);
        ch.values = {1.0f, 2.0f, 3.0f};
        f2.channels.push_back(ch);
    }
    // Three entries with one, no and two inner items. The middle one states 0 where the others
    // leave the field unset, so stated and unset both have to come through.
    f2.aux2 = {{3, {}, {{1, 2, pelk::val4(3u)}}},
               {1, 0, {}},
               {3, {}, {{4, 5, pelk::val4(6u)}, {7, 8, pelk::val4(9u)}}}};
    // 0x3F800000 is the bit pattern of 1.0f. The second entry pairs a negative number with four
    // bytes equal to the marked signature.
    f2.sdist = {{1, pelk::val4(0x3F800000u)}, {-2, pelk::val4(0xFCFCFCFCu)}};
    runs.emplace_back("format 2 parameters, SDIST", f2);
    return runs;
}

pelk::RunDescription small_run() {
    pelk::RunDescription d;
    d.timesets = {pelk::TimeSet{{}, {10800, 10900, 11000}}};
    for (const char* n : {"O3", "NO", "NO2"}) {
        pelk::Channel c;
        c.CHNAME = n;
        c.values = {1.0f, 2.0f, 3.0f};
        d.channels.push_back(c);
    }
    // These are the flags of NO: points 1 and 3 are flagged and point 2 between them is not.
    d.channels[1].flags = {{1, "AA"}, {3, "BB"}};
    pelk::Instrument in;
    in.INSTID = 4;
    d.instruments = {in};
    d.comments = {{'C', {}, "one"}, {'C', {}, "two"}};
    return d;
}

namespace {

// Fills the fields that decide which channel is chosen and leaves the others at their defaults. A
// case that needs more sets it afterwards, as the twins do with CHINST.
pelk::Channel chan(const char* name, int16_t side, int16_t pri, int16_t tset,
                   std::vector<float> v) {
    pelk::Channel c;
    c.CHNAME = name;
    c.CHSIDE = side;
    c.CHPRI = pri;
    c.CHTSET = tset;
    c.values = std::move(v);
    return c;
}

}  // namespace

// The run called one is the base that thin, twins, wide and near copy, and old copies near. A
// change to its start time, time set or channels therefore shifts the expected lines of many
// cases. Channel numbers in those lines count from 1 in the order of the channels vector.
std::vector<ExplainCase> explain_cases() {
    // Stands for a missing value: a point that holds it is not counted as usable.
    constexpr float M = 9.9999E9f;
    const Bytes sample = pelk::write_pkd(sample::abc123());
    std::vector<ExplainCase> cases;
    cases.push_back(
        {"sample, both sides",
         {"ABC123", "MODA", "MODB"},
         sample,
         "O3\nNO\nNO2      NO2-UNC\nHCHO     FORMALD\nPAN\nPROPENE  PROPYLEN\nCO\n",
         true,
         {"  side 1: candidates 6 (priority 1), 7 (priority 1); best 6; tie with channel 7 at "
          "priority 1: left out (console: More than one NO2      with priority       1); not "
          "plotted",
          "  side 1: candidates 11 (priority 1); best 11; 0 usable points: not plotworthy (2 "
          "needed); not plotted",
          "plot file: vaduvav writes ABC123.SPL with 5 species blocks"}});
    // With both sides each model takes two sources, one per side, so four models already fill
    // eight sources.
    cases.push_back({"sample, both sides with six models",
                     {"ABC123", "M1", "M2", "M3", "M4", "M5", "M6"},
                     sample,
                     "O3\n",
                     true,
                     {"  console: Only first 4 models will be in output file."}});
    // The trailing letter picks one side of a two-sided run. It stays in the plot file's name but
    // not in the run file's, which set_up_site writes as ABC123.PKD.
    cases.push_back({"sample, side letter B",
                     {"ABC123B", "M1"},
                     sample,
                     "O3\nNO2\nHCHO\nPROPENE\n",
                     true,
                     {"plot file: vaduvav writes ABC123B.SPL with 3 species blocks"}});
    // A tie at priority 3 keeps the first candidate without a message, whereas the ties at
    // priorities 1 and 2 in the neighbouring cases leave the species out.
    cases.push_back(
        {"sample, side letter A",
         {"ABC123A"},
         sample,
         "HCHO\nNO2\nPAN\n",
         true,
         {"  side 1: candidates 9 (priority 3), 10 (priority 3); best 9; tie with channel 10 at "
          "priority 3: the first stays best, no message; 7 usable points: plotworthy; plotted"}});

    pelk::RunDescription one;
    one.NSIDE = 1;
    // The start falls on the second time, which shapes the usable counts: a point with a value at
    // or before the start sets the count back to 1, and later ones add to it. O3 with 1, 2, 3, 4
    // gives 1, 1, 2, 3, so 3 usable points. NO2 has values at the first and last times only and
    // gives 1, 2, so 2, just enough to be plotworthy.
    one.CLKA = 10900;
    one.timesets = {pelk::TimeSet{{}, {10800, 10900, 11000, 11100}}};
    // With NSIDE 1 the side numbers are ignored, so both O3 channels are candidates and the lower
    // priority number wins: channel 2 at 1 beats channel 1 at 2. The NO channels tie at 2 and drop
    // out, which leaves two species blocks.
    one.channels = {chan("O3", 1, 2, 1, {1, 2, 3, 4}), chan("O3", 2, 1, 1, {1, 2, 3, 4}),
                    chan("NO", 1, 2, 1, {1, 2, 3, 4}), chan("NO", 1, 2, 1, {1, 2, 3, 4}),
                    chan("NO2", 1, 1, 1, {1, M, M, 2})};
    cases.push_back(
        {"one side: sides ignored, tie at 2, letter dropped",
         {"RUN1B", "M1"},
         pelk::write_pkd(one),
         "O3\nNO\nNO2      NO2-X\n",
         true,
         {"  candidates 1 (priority 2), 2 (priority 1); best 2; 3 usable points: plotworthy; "
          "plotted",
          "  candidates 3 (priority 2), 4 (priority 2); best 3; tie with channel 4 at priority 2: "
          "left out (console: More than one NO       with priority       2); not plotted",
          "  candidates 5 (priority 1); best 5; 2 usable points: plotworthy; plotted",
          "plot file: vaduvav writes RUN1.SPL with 2 species blocks"}});

    // Keeps the start time of one. The single O3 value, 5, lies exactly on that start and still
    // counts as one point, one short of the two needed. XX in the species list has no channel at
    // all.
    pelk::RunDescription thin = one;
    thin.channels = {chan("O3", 1, 1, 1, {M, 5, M, M}),   // one usable point, at the start
                     chan("NO", 1, 1, 0, {1, 2, 3, 4}),   // no time set
                     chan("NO2", 1, 1, 3, {1, 2, 3, 4}),  // a time set the run does not have
                     chan("CO", 1, 1, 1, {M, M, M, M})};
    cases.push_back(
        {"nothing plotworthy",
         {"RUN1"},
         pelk::write_pkd(thin),
         "O3\nNO\nNO2\nCO\nXX\n",
         true,
         {"  candidates 1 (priority 1); best 1; 1 usable point: not plotworthy (2 needed); not "
          "plotted",
          "  candidates 2 (priority 1); best 2; no time set: not plotworthy; not plotted",
          "  candidates 3 (priority 1); best 3; time set 3 has no times: not plotworthy; not "
          "plotted",
          "  no channel named XX; not plotted", "  console: Run RUN1 has no plotworthy channels.",
          "vaduvav ends here with status 1"}});

    // Without the configuration file there is no prefix, so set_up_site puts RUN1.PKD in the
    // current directory instead of in runs.
    cases.push_back(
        {"no configuration file",
         {"RUN1"},
         pelk::write_pkd(one),
         "O3\n",
         false,
         {"configuration: MODELING.PRM does not exist (vaduvav creates it empty): species list "
          "PLTNAMES.LIS, run data prefix none"}});
    // The runs directory still exists here, but no run file is written into it.
    cases.push_back(
        {"no run data file",
         {"NONE"},
         std::nullopt,
         "O3\n",
         true,
         {"  console: File = runs\\NONE.PKD does not exist.", "vaduvav ends here with status 2"}});
    // Twins of the species name on each side, and a chosen channel whose identifier does not
    // fit the data line.
    pelk::RunDescription twins = one;
    // RUN1 carries no side letter, so with two sides the species is looked up on each side
    // separately.
    twins.NSIDE = 2;
    twins.channels = {chan("ETHENE", 1, 1, 1, {1, 2, 3, 4}), chan("ETHENE", 1, 0, 1, {1, 2, 3, 4}),
                      chan("Ethene", 2, 0, 1, {1, 2, 3, 4}), chan("ETHENE", 2, 1, 1, {1, 2, 3, 4})};
    // The length is needed: without it the string would end at the first NUL and lose the two
    // padding bytes that set this name apart from one padded with blanks.
    twins.channels[1].CHNAME = std::string("ETHENE\0\0", 8);
    // Points at the one instrument below. Its identifier -10000 takes six characters, while -9999
    // just fits the five columns, hence the asterisks in the expected line.
    twins.channels[3].CHINST = 1;
    pelk::Instrument low;
    low.INSTID = -10000;
    twins.instruments = {low};
    cases.push_back(
        {"twins and an identifier that does not fit",
         {"RUN1"},
         pelk::write_pkd(twins),
         "ETHENE\n",
         true,
         {"  side 1: candidates 1 (priority 1); best 1; 3 usable points: plotworthy; plotted",
          "    side 1: twin channel 2 'ETHENE\\0\\0' (priority 0), the same name but for its "
          "padding: no candidate, the names compare in all 8 bytes",
          "    side 2: twin channel 3 'Ethene  ' (priority 0), the same name but for letter case: "
          "no candidate, the names compare in all 8 bytes",
          "    side 2: the data line shows instrument *****: identifier -10000 is below -9999 and "
          "does not fit its 5 columns, so the line names no channel and plot draws nothing"}});

    // Only the stated count is raised; the run still holds five channels. The refusal must
    // therefore come from the count itself.
    pelk::RunDescription wide = one;
    wide.NCHAN = 81;
    cases.push_back({"too many channels",
                     {"RUN1"},
                     pelk::write_pkd(wide),
                     "O3\n",
                     true,
                     {"  console: MAXC <      81", "vaduvav ends here with status 2"}});
    // Building the records separately lets the data of channel 2 be set to 30 bytes before the
    // file is assembled; write_pkd would go straight to the finished file.
    std::vector<pelk::Record> recs = pelk::build_records(one);
    pelk::find_record(recs, RecordKind::Channel, 2)->data.resize(30);
    cases.push_back({"damaged record",
                     {"RUN1"},
                     pelk::assemble(recs, {}),
                     "O3\n",
                     true,
                     {"  console: ERROR READING CHAN INFO       2",
                      "  standard error: ZOVIVOV ABORTED", "vaduvav ends here with status 3"}});
    // An empty species string makes set_up_site write no PLTNAMES.LIS at all, so this is a missing
    // list and not an empty one.
    cases.push_back({"no species list",
                     {"RUN1"},
                     pelk::write_pkd(one),
                     "",
                     true,
                     {"  console: PLTNAMES file = PLTNAMES.LIS does not exist.",
                      "vaduvav ends here with status 2"}});
    // Why the run data file does not open, where vaduvav says only that it does not exist.
    cases.push_back({"cause: the first byte is no signature",
                     {"RUN1"},
                     Bytes{'x', 0xFD},
                     "O3\n",
                     true,
                     {"  console: File = runs\\RUN1.PKD does not exist.",
                      "  cause: the first byte of runs/RUN1.PKD is 0x78, not a signature (0xFC "
                      "marked or 0xFD counted): not a run data file"}});
    // The extra step can create this directory because set_up_site makes runs first.
    cases.push_back({"cause: a directory",
                     {"RUN1"},
                     std::nullopt,
                     "O3\n",
                     true,
                     {"  cause: runs/RUN1.PKD is a directory"},
                     [](const Site& site) { site.mkdir("runs/RUN1.PKD"); }});
    // The full name is the prefix of 5 characters, the 50 of the identifier and the 4 of .PKD, 59
    // together.
    cases.push_back({"cause: a name longer than 51 characters",
                     {std::string(50, 'L')},
                     std::nullopt,
                     "O3\n",
                     true,
                     {"  cause: the name is 59 characters long: vaduvav cannot open a name of more "
                      "than 51"}});
    cases.push_back(
        {"cause: no such file, the names tried",
         {"RUN1"},
         std::nullopt,
         "O3\n",
         true,
         {"  cause: no such file: vaduvav looked for runs\\RUN1.PKD (runs/RUN1.PKD, backslashes "
          "taken as slashes), the PKD= prefix 'runs\\' before the run identifier; 2 files of runs "
          "match it without regard to letter case (Run1.PKD, run1.pkd), and of more than one none "
          "is taken; RUN1.PKD lies in the current directory, but the prefix sends vaduvav to runs"},
         [file = pelk::write_pkd(one)](const Site& site) {
             // None of the three is runs/RUN1.PKD: two differ in letter case and one lies outside
             // the prefix. The case relies on a file system that tells upper from lower case. The
             // lambda owns its copy of the bytes, since one is gone when the step runs.
             for (const char* f : {"runs/run1.pkd", "runs/Run1.PKD", "RUN1.PKD"})
                 site.write(f, file);
         }});

    // Near misses of species without a channel, and the channels no species line names.
    pelk::RunDescription near = one;
    // Two sides make the side numbers count, and RUN1A selects side 1, where SO2 has no channel.
    // SO2 is still missing from the list of unnamed channels because a species line names it, and
    // so are both NO channels; 1, 2 and 5 remain.
    near.NSIDE = 2;
    near.channels.push_back(chan("SO2", 2, 1, 1, {1, 2, 3, 4}));
    cases.push_back(
        {"near misses",
         {"RUN1A"},
         pelk::write_pkd(near),
         "o 3\nNO2\tNO2X\nSO2\nNO\n",
         true,
         {"    side 1: the run has 'O3' (channel 1): the same name without regard to letter case, "
          "blanks and tabs",
          "  the list line holds a tab in columns 1 to 8: tabs are not expanded, so the species "
          "name is 'NO2\\x09NO2X' and a second name after the tab is lost (it belongs in column "
          "10)",
          "    side 1: the run has 'NO2' (channel 5): the name before the tab, without regard to "
          "letter case and blanks",
          "    side 1: the run has 'SO2' (channel 6) on side 2: the same name on the other side",
          "channels no species line names: 1 'O3' (side 1), 2 'O3' (side 2), 5 'NO2' (side 1)"}});

    // A window that passes midnight: one time set counts its day on, the other does not.
    pelk::RunDescription night;
    // The window runs from day 1 23:00 to day 2 01:00. O3's clock counts on into day 2: its first
    // point lies on the start, its last past the end, and the count reaches 5. NO's clock falls
    // back to 10000 after 12330, so its count goes 1, 1, 2, 1, 1 and ends at 1, too few to plot.
    night.NSIDE = 1;
    night.CLKA = 12300;
    night.CLKB = 20100;
    night.timesets = {pelk::TimeSet{{}, {12300, 12330, 20000, 20030, 20200}},
                      pelk::TimeSet{{}, {12200, 12300, 12330, 10000, 10030}}};
    night.channels = {chan("O3", 1, 1, 1, {1, 2, 3, 4, 5}), chan("NO", 1, 1, 2, {1, 2, 3, 4, 5})};
    cases.push_back(
        {"a window that passes midnight",
         {"RUN1"},
         pelk::write_pkd(night),
         "O3\nNO\n",
         true,
         {"run data file: runs\\RUN1.PKD: 1 side, 2 channels, 2 time sets, start day 1 23:00, end "
          "day 2 01:00 (the window passes midnight)",
          "  candidates 1 (priority 1); best 1; 5 usable points: plotworthy; plotted",
          "    1 point with a value lie after the run end (day 2 01:00): they are counted all the "
          "same, past the plot's x axis",
          "  candidates 2 (priority 1); best 2; 1 usable point: not plotworthy (2 needed); not "
          "plotted",
          "    4 of its 5 points with a value are not counted as usable: 4 lie at or before the "
          "run "
          "start (day 1 23:00), and the count starts again at each of them",
          "    its time set's clock runs backwards at time 4 (day 1 23:30, then day 1 00:00): a "
          "clock that passes midnight must count on its day, or the times after it lie before "
          "the start"}});

    // Models: 6 and 9 on both sides, 9 on one side; an identifier without C and an old
    // RUNNUM.
    const std::vector<std::string> nine = {"ABC123", "M1", "M2", "M3", "M4",
                                           "M5",     "M6", "M7", "M8", "M9"};
    // Two limits apply in turn: M9 is dropped because at most 8 models are read, and M5 to M8
    // because both sides leave room for 4. Side 2 continues the numbering, so M1 is source 1 and
    // source 5.
    cases.push_back({"sample, both sides with nine models",
                     nine,
                     sample,
                     "O3\n",
                     true,
                     {"  console: Only first 4 models will be in output file.",
                      "  model M1: source 1 ABC123A;M1 (side 1), source 5 ABC123B;M1 (side 2)",
                      "  model M4: source 4 ABC123A;M4 (side 1), source 8 ABC123B;M4 (side 2)",
                      "  model M5: dropped: with both sides only the first 4 models reach the plot "
                      "file",
                      "  model M9: dropped: vaduvav reads at most 8 models",
                      "  side 1's sources end in A: the third character of ABC123 is C (an "
                      "identifier in the old form, without it, gets R)"}});
    pelk::RunDescription old = near;
    old.RUNNUM = 5123;
    std::vector<std::string> nine_one = nine;
    // The side letter A leaves one side, so eight models fit and the source number equals the
    // model number.
    nine_one[0] = "RUN1A";
    cases.push_back(
        {"one side with nine models, an old RUNNUM",
         nine_one,
         pelk::write_pkd(old),
         "O3\n",
         true,
         {"  console: Note:  This run has old RunID format.",
          "  note: RUNNUM 5123 is in the old form and reads as 50123; vaduvav writes "
          "nothing that depends on it (the plot file names the run by the identifier "
          "typed)",
          "  model M8: source 8 RUN1A;M8", "  model M9: dropped: vaduvav reads at most 8 models",
          "  plot and compare take their results as --calc 'RUN1A;M1=FILE.csv' --calc "
          "'RUN1A;M2=FILE.csv' --calc 'RUN1A;M3=FILE.csv' --calc 'RUN1A;M4=FILE.csv' --calc "
          "'RUN1A;M5=FILE.csv' --calc 'RUN1A;M6=FILE.csv' --calc 'RUN1A;M7=FILE.csv' --calc "
          "'RUN1A;M8=FILE.csv'; or as --calc-dir DIR with DIR/RUN1A_M1.csv, DIR/RUN1A_M2.csv, "
          "DIR/RUN1A_M3.csv, DIR/RUN1A_M4.csv, DIR/RUN1A_M5.csv, DIR/RUN1A_M6.csv, "
          "DIR/RUN1A_M7.csv, DIR/RUN1A_M8.csv"}});
    // The third character of RUN1 is N, so side 1's sources end in R; for ABC123 it is C and they
    // end in A.
    cases.push_back({"both sides, an identifier without C",
                     {"RUN1", "MX"},
                     pelk::write_pkd(old),
                     "O3\n",
                     true,
                     {"  model MX: source 1 RUN1R;MX (side 1), source 2 RUN1B;MX (side 2)",
                      "  side 1's sources end in R: the third character of RUN1 is not C, the old "
                      "form of run identifiers (the current form, with C, gets A)"}});

    // The names run from S0 to S100, 101 lines in all.
    std::string many;
    for (int i = 0; i < 101; ++i) many += "S" + std::to_string(i) + "\n";
    cases.push_back(
        {"too many species",
         {"RUN1"},
         pelk::write_pkd(one),
         many,
         true,
         {"  standard error: INCREASE MAXNAM IN VADUVAV", "vaduvav ends here with status 3"}});
    return cases;
}

// The order matters: runs has to exist before the run file is written into it, and the case's own
// step comes last so that it can build on the rest.
void set_up_site(const Site& site, const ExplainCase& c) {
    // The prefix is joined to the identifier as it stands, so its final backslash is what
    // separates directory and name.
    if (c.config) site.write("MODELING.PRM", std::string("PKD=runs\\\r\n"));
    site.mkdir("runs");
    if (c.run) {
        // Tests whether the argument starts with ABC123, so ABC123A and ABC123B share one file.
        // Any other identifier gets RUN1.PKD, so a new case that brings a run has to use RUN1,
        // with or without a side letter.
        const std::string name = c.args[0].rfind("ABC123", 0) == 0 ? "ABC123.PKD" : "RUN1.PKD";
        site.write(c.config ? "runs/" + name : name, *c.run);
    }
    if (!c.species.empty()) site.write("PLTNAMES.LIS", c.species);
    if (c.more) c.more(site);
}

}  // namespace testing_support
