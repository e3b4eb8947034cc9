// End-to-end tests of pkdtool: each command run as a process on files made with the writer,
// in a fresh site directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "fixtures/RunFixtures.h"
#include "tests/support/site.h"
#include "tools/pkdtool/run/RunJson.h"
#include "tools/pkdtool/text/Json.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using pelk::RecordKind;
using testing_support::as_string;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::source_file;

// ---- conventions -------------------------------------------------------------------------

TEST(PkdtoolConventions, HelpVersionAndUsageErrors) {
    // Three kinds of answer are pinned here: help and version text go to standard output with
    // status 0, and a wrong command line gives status 1 with its message on standard error. A
    // caller can tell a usage mistake from an unreadable file, which has status 2, by the status
    // alone.
    Site site;
    RunResult help = pkdtool(site, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* cmd : {"dump", "explain", "check", "convert", "make"})
        EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;
    for (const char* cmd : {"dump", "explain", "check", "convert", "make"}) {
        RunResult r = pkdtool(site, {cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        // rfind with start position 0 can match only at the very beginning, so this is a
        // starts-with test. The lines after the usage line are free to change without touching the
        // test.
        EXPECT_EQ(r.out.rfind(std::string("Usage: pkdtool ") + cmd, 0), 0u) << r.out;
    }
    RunResult v = pkdtool(site, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("pkdtool ", 0), 0u);

    // err is the start of the expected message, not the whole of standard error, so text that
    // follows the first line is not pinned.
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // None of the files named in these rows exist in the site. A command that opened its input
    // before it had checked its arguments would therefore answer with status 2 and "cannot open",
    // and the row would fail. The --loud row also shows that an option is still recognized as one
    // after the first file name.
    const Case usage[] = {
        {{}, "pkdtool: no command given\n"},
        {{"frobnicate"}, "pkdtool: unknown command 'frobnicate'\n"},
        {{"dump"}, "pkdtool dump: no file given\n"},
        {{"dump", "A.PKD", "--yaml"}, "pkdtool dump: unrecognized option '--yaml'\n"},
        {{"check"}, "pkdtool check: no file given\n"},
        {{"check", "--quiet"}, "pkdtool check: no file given\n"},
        {{"check", "A.PKD", "--loud", "B.PKD"}, "pkdtool check: unrecognized option '--loud'\n"},
        {{"convert", "A.PKD", "B.PKD"}, "pkdtool convert: --to marked|counted is required\n"},
        {{"convert", "--to", "zigzag", "A", "B"},
         "pkdtool convert: --to needs marked or counted\n"},
        {{"make", "A.json"}, "pkdtool make: DESCRIPTION and OUT expected\n"},
        {{"explain"}, "pkdtool explain: no run identifier given\n"},
    };
    for (const Case& c : usage) {
        RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // Nothing may reach standard output on a usage error, or a program reading from a pipe
        // would take the message for data.
        EXPECT_EQ(r.out, "");
    }
}

// Status 2 stands for input that cannot be used, and the message must begin with the program and
// the file name, so that it still says which file was meant when many are handled in one go.
TEST(PkdtoolConventions, UnreadableInputIsStatusTwoWithFileName) {
    Site site;
    site.write("TEXT.PKD", std::string("hello"));
    site.write("EMPTY.PKD", std::string());
    site.write("BAD.json", std::string("{\"header\": {\"RUNNUM\": 1,}}"));
    site.write("TYPO.json", std::string("{\n\"header\": {\n\"RUNNUMBER\": 1}}"));
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Rows that stop after "cannot open: " leave out the system's reason, whose wording belongs to
    // the platform. The rows that end in a newline pin the whole first line.
    const Case cases[] = {
        {{"dump", "NONE.PKD"}, "pkdtool: NONE.PKD: cannot open: "},
        {{"dump", "TEXT.PKD"}, "pkdtool: TEXT.PKD: bad signature byte: not a run data file\n"},
        {{"dump", "EMPTY.PKD"}, "pkdtool: EMPTY.PKD: empty file: not a run data file\n"},
        {{"convert", "--to", "marked", "TEXT.PKD", "OUT.PKD"},
         "pkdtool: TEXT.PKD: bad signature byte: not a run data file\n"},
        {{"make", "NONE.json", "OUT.PKD"}, "pkdtool: NONE.json: cannot open: "},
        {{"make", "BAD.json", "OUT.PKD"}, "pkdtool: BAD.json: line 1: member name expected\n"},
        {{"make", "TYPO.json", "OUT.PKD"},
         "pkdtool: TYPO.json: line 3: header: unknown member \"RUNNUMBER\"\n"},
    };
    for (const Case& c : cases) {
        RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // All the convert and make rows write to OUT.PKD. Input that fails must not leave an output
    // file behind, not even an empty one, since a later step could take it for a result.
    EXPECT_FALSE(site.exists("OUT.PKD"));
}

// A run given by a path of any length, its own name longer than vaduvav's names may be
// included, reads as the same run by a short name: the same output, and the reader's
// messages under the path given.
TEST(PkdtoolConventions, ARunByAPathOfAnyLengthReadsAsByAShortOne) {
    Site site;
    // The path comes to 120 + 1 + 70 + 4 = 195 characters, far above the 51 that explain's cases
    // below give as the longest name vaduvav opens. Both parts stay under the 255 bytes that
    // common file systems allow for one name, so the file itself can be created.
    const std::string dir = std::string(120, 'd');
    const std::string path = dir + "/" + std::string(70, 'r') + ".PKD";
    site.mkdir(dir);
    const std::string run = source_file("examples/site/runs/ABC123.PKD");
    site.write("S.PKD", run);
    site.write(path, run);
    const std::vector<std::vector<std::string>> commands = {
        {"dump"}, {"dump", "--json"}, {"export"}, {"export", "--wide"}, {"check"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        std::vector<std::string> by_short = command, by_long = command;
        by_short.push_back("S.PKD");
        by_long.push_back(path);
        const RunResult s = pkdtool(site, by_short);
        const RunResult l = pkdtool(site, by_long);
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(l.status, 0) << l.err;
        // The short run's messages are rewritten into what the long run must print. The loop ends
        // because the path put in ends in "r.PKD" and so never contains "S.PKD"; a replacement
        // that held the searched text would be found again without end.
        std::string err = s.err;
        for (std::size_t at; (at = err.find("S.PKD")) != std::string::npos;)
            err.replace(at, 5, path);
        EXPECT_EQ(l.err, err);
        // The output gets the same rewriting. Plain export needs a second step, because its rows
        // carry the bare run name: the search is for a line end followed by "S,", and at + 2 steps
        // over the CR and LF so that just the S is replaced. A row that was changed no longer
        // matches, so the search moves on.
        std::string out = s.out;
        for (std::size_t at; (at = out.find("S.PKD")) != std::string::npos;)
            out.replace(at, 5, path);
        // export's rows begin with the run, the file's name without directory and extension.
        if (command == std::vector<std::string>{"export"})
            for (std::size_t at = 0; (at = out.find("\r\nS,", at)) != std::string::npos;)
                out.replace(at + 2, 1, std::string(70, 'r'));
        EXPECT_EQ(l.out, out);
    }
}

// ---- dump --------------------------------------------------------------------------------

TEST(PkdtoolDump, SampleRunMatchesExpectedText) {
    // The file lies in a subdirectory so that the message checked at the end shows the path as it
    // was typed, not merely the file's own name.
    Site site;
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", source_file("examples/site/runs/ABC123.PKD"));
    RunResult r = pkdtool(site, {"dump", "runs/ABC123.PKD"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The dump is compared with the checked-in text in full, so any change of dump's layout has to
    // come with a new tests/data/ABC123.dump.
    EXPECT_EQ(r.out, source_file("tests/data/ABC123.dump"));
    // The reader's own message about the channel without units code.
    EXPECT_EQ(r.err, "pkdtool: runs/ABC123.PKD: PROPENE , UNITS SET TO BLANK\n");
}

TEST(PkdtoolDump, ReaderEndingsAreStatusTwoWithTheReaderMessage) {
    Site site;
    pelk::RunDescription d = sample::abc123();
    // Setting NCHAN overrides the count that would otherwise come from the channel list. The
    // header then says 81, one above the limit of 80, while the list still has the sample's own
    // channels.
    d.NCHAN = 81;
    site.write("WIDE.PKD", pelk::write_pkd(d));
    std::vector<pelk::Record> recs = pelk::build_records(sample::abc123());
    // The record is cut before the file is assembled, so its framing agrees with the 40 bytes that
    // are left. What fails is the reading of the fields, not the reading of the record.
    pelk::find_record(recs, RecordKind::Channel, 2)->data.resize(40);
    site.write("SHORT.PKD", pelk::assemble(recs, {}));
    // A count beyond the capacities is read within them: here the header promises more
    // channels than the file holds, so the file stays damaged when read so.
    RunResult wide = pkdtool(site, {"dump", "WIDE.PKD"});
    EXPECT_EQ(wide.status, 2);
    EXPECT_NE(wide.err.find("pkdtool: WIDE.PKD: warning: header.NCHAN: 81 channels, beyond the 80 "
                            "(MAXC) vaduvav reads: its reader refuses the file; shown within it\n"),
              std::string::npos)
        << wide.err;
    EXPECT_NE(wide.err.find("pkdtool: WIDE.PKD: ZOVIVOV ABORTED\n"), std::string::npos) << wide.err;
    RunResult shortr = pkdtool(site, {"dump", "--json", "SHORT.PKD"});
    EXPECT_EQ(shortr.status, 2);
    // With --json a failure must leave standard output empty: half a document could be fed to
    // make. The text form above is not held to this.
    EXPECT_EQ(shortr.out, "");
    EXPECT_NE(shortr.err.find("pkdtool: SHORT.PKD: ERROR READING CHAN INFO       2\n"),
              std::string::npos);
    EXPECT_NE(shortr.err.find("pkdtool: SHORT.PKD: ZOVIVOV ABORTED\n"), std::string::npos);
}

// This test ties together the checked-in run file, the checked-in description and the sample built
// in code. A change to one of them needs the other two brought in line, or one of the comparisons
// here fails.
TEST(PkdtoolDump, SampleDescriptionIsTheDumpAndMakesTheCheckedInFile) {
    Site site;
    const std::string pkd = source_file("examples/site/runs/ABC123.PKD");
    // The test stops here if the checked-in file came back empty, since every comparison below
    // would then be about nothing.
    ASSERT_FALSE(pkd.empty());
    site.write("ABC123.PKD", pkd);
    RunResult dump = pkdtool(site, {"dump", "--json", "ABC123.PKD"});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, source_file("examples/sample_run.json"));
    site.write("sample_run.json", source_file("examples/sample_run.json"));
    RunResult make = pkdtool(site, {"make", "sample_run.json", "OUT.PKD"});
    EXPECT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(site.read("OUT.PKD"), pkd);
    // The description's framing unless --framing says otherwise.
    EXPECT_EQ(pkdtool(site, {"make", "sample_run.json", "M.PKD", "--framing", "marked"}).status, 0);
    // The marked file is compared with the one the writer makes from sample::abc123(), which also
    // proves that the JSON description and the sample in code describe the same run.
    EXPECT_EQ(site.read("M.PKD"),
              as_string(pelk::write_pkd(sample::abc123(), {.framing = Framing::Marked})));
}

// Runs whose every field round-trips: carried fields, values the reader repairs, counts that
// differ from their lists, bytes that need escapes in the marked framing.
std::vector<std::pair<const char*, pelk::RunDescription>> round_trip_runs() {
    // The order of this list matters: the convert test takes the run at index 2 for its awkward
    // bytes. New runs belong at the end.
    std::vector<std::pair<const char*, pelk::RunDescription>> runs;
    runs.emplace_back("sample", sample::abc123());
    runs.emplace_back("largest", pelk::largest_run());

    pelk::RunDescription f1;
    f1.FMTTYP = 1;
    f1.RUNNUM = 5123;  // old form: the reader converts it
    f1.CLKB = 52400;   // no end time for the reader
    // These four bytes take in both signature values, 0xFC and 0xFD, and their neighbours. Inside
    // a record they are plain data, and the framing must give them back unchanged.
    f1.HVAL3 = pelk::val4(0xFC, 0xFD, 0xFE, 0xFF);
    // The text troubles two layers at once: 0xFC and 0xFE are hard on the framing, while 0x01, the
    // quote and the backslash need escapes in a JSON string. The length of 5 is counted by hand
    // and must follow any change to the literal.
    f1.HTXT4 = std::string("\xfc\xfe\x01\"\\", 5);
    // O3 and NO are the names of the run's two channels, while EXTRA matches neither. It must
    // survive the round trip all the same.
    f1.aux1 = {{"O3", pelk::val4(1u)}, {"NO", pelk::val4(2u)}, {"EXTRA", pelk::val4(0xFEFEFEFEu)}};
    // The second time set states a count of -3 over an empty list. A count that was worked out
    // from the list would turn it into 0, so the description has to carry the count as written.
    f1.timesets = {pelk::TimeSet{{}, {10800, 10900}}, pelk::TimeSet{-3, {}}};
    pelk::Channel c;
    c.CHNAME = "O3";
    c.CHUNIT = 0;  // the reader makes it 8
    c.CHW16 = 0;   // the reader makes it -9999
    c.CHV18 = pelk::val4(0xDEADBEEFu);
    c.CHW01 = -1;
    c.CHW17 = 32767;
    // These values are hard to carry through decimal text: the missing-value marker, a quiet NaN,
    // a negative zero, a signaling NaN given by its bits and a number too small for the normal
    // float range. JSON has no number for a NaN, and the files are compared byte for byte, so the
    // sign of zero and the NaN bits must both come back.
    c.values = {0.25f,
                9.9999E9f,
                std::numeric_limits<float>::quiet_NaN(),
                -0.0f,
                std::bit_cast<float>(0x7F800001u),
                1e-40f};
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
    // The second member is the stated length, left empty to take the text's own. The rows give a
    // length of 2 over a text of 21 characters, a length of 90 that is true but above the 80 the
    // reader keeps, and an empty text. None of them may be cut or corrected on the way.
    f1.comments = {{'C', {}, "short"},
                   {'\xfe', 2, "longer than its count"},
                   {'X', 90, std::string(90, 'z')},
                   {'E', {}, ""}};
    runs.emplace_back("format 1, repaired values", f1);

    pelk::RunDescription f2;
    f2.NSIDE = 2;
    f2.timesets = {pelk::TimeSet{{}, {10800, 10900, 11000}}};
    // Three channels are needed because the parameter records below refer to channel numbers 3 and
    // 1.
    for (int i = 0; i < 3; ++i) {
        pelk::Channel ch;
        ch.CHNAME = "SP" + std::to_string(i);
        ch.values = {1.0f, 2.0f, 3.0f};
        f2.channels.push_back(ch);
    }
    // The channel numbers run 3, 1, 3, so a description that sorted the records or joined those of
    // one channel would not give the file back. One record states its count of 0 outright and the
    // other two leave it to the list.
    f2.aux2 = {{3, {}, {{1, 2, pelk::val4(3u)}}},
               {1, 0, {}},
               {3, {}, {{4, 5, pelk::val4(6u)}, {7, 8, pelk::val4(9u)}}}};
    f2.sdist = {{1, pelk::val4(0x3F800000u)}, {-2, pelk::val4(0xFCFCFCFCu)}};
    runs.emplace_back("format 2 parameters, SDIST", f2);
    return runs;
}

TEST(PkdtoolDump, JsonRoundTripsThroughMakeInBothFramings) {
    Site site;
    for (const auto& [name, run] : round_trip_runs()) {
        for (Framing framing : {Framing::Counted, Framing::Marked}) {
            SCOPED_TRACE(std::string(name) +
                         (framing == Framing::Marked ? ", marked" : ", counted"));
            const Bytes original = pelk::write_pkd(run, {.framing = framing});
            site.write("RUN.PKD", original);
            RunResult dump = pkdtool(site, {"dump", "--json", "RUN.PKD"});
            // make is fed with this output, so a failed dump ends the test here instead of giving
            // a second, misleading failure.
            ASSERT_EQ(dump.status, 0) << dump.err;
            // A "note:" is how dump says that make cannot restore the file, so its absence is part
            // of the claim. Other messages may appear, since some of these runs hold values the
            // reader repairs.
            EXPECT_EQ(dump.err.find("note:"), std::string::npos) << dump.err;
            // The first dash takes the description from standard input, where dump's output is
            // handed in, and the second sends the file to standard output. No file in the site can
            // thus be mistaken for the result.
            RunResult make = pkdtool(site, {"make", "-", "-"}, &dump.out);
            ASSERT_EQ(make.status, 0) << make.err;
            // The comparison is wrapped in EXPECT_TRUE so that a mismatch does not print two
            // binary files into the test log.
            EXPECT_TRUE(make.out == as_string(original));
            // The other framing from the same description: the same records.
            const Framing other = framing == Framing::Marked ? Framing::Counted : Framing::Marked;
            RunResult made = pkdtool(
                site,
                {"make", "-", "-", "--framing", other == Framing::Marked ? "marked" : "counted"},
                &dump.out);
            EXPECT_TRUE(made.out == as_string(pelk::write_pkd(run, {.framing = other})));
        }
    }
}

TEST(PkdtoolDump, JsonNotesWhatMakeCannotGiveBack) {
    Site site;
    // Four-byte counted headers: make writes the smallest ones.
    site.write("WIDE.PKD", pelk::write_pkd(sample::abc123(), {.header_size = 4}));
    RunResult r = pkdtool(site, {"dump", "--json", "WIDE.PKD"});
    // The status stays 0 because the document describes the run correctly. What is lost is just
    // the width of the record headers, and the note is there to say so.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("pkdtool: WIDE.PKD: note: make will not give this file back"),
              std::string::npos);
    // The file that comes back equals the writer's default output: the same records, with the
    // smallest headers instead of the four-byte ones.
    RunResult made = pkdtool(site, {"make", "-", "-"}, &r.out);
    EXPECT_TRUE(made.out == as_string(pelk::write_pkd(sample::abc123())));
}

// ---- check -------------------------------------------------------------------------------

// Records of a run, their offsets in the assembled file, and the file.
struct Layout {
    std::vector<pelk::Record> records;
    // Each offset is that of the first byte of a record's framing. The offsets hold for the file
    // as it was laid out, so a change to a record's size calls for a new layout before they are
    // used again.
    std::vector<std::size_t> offsets;  // of record i + 1
    Bytes file;
};
// The file is one signature byte, the value of the framing itself, followed by the encoded
// records, so the first record lies at offset 1. The offsets are noted while the file grows, which
// gives the tests positions that do not come from check's own output. The records are taken by
// value, so a caller can pass l.records and assign the result back to l.
Layout lay_out(std::vector<pelk::Record> records, Framing framing = Framing::Counted) {
    Layout l;
    l.records = std::move(records);
    l.file = {static_cast<uint8_t>(framing)};
    for (const pelk::Record& r : l.records) {
        l.offsets.push_back(l.file.size());
        pelk::put_raw(l.file, pelk::encode_record(framing, r.data));
    }
    return l;
}
// Numbers count from 1, as check prints them, because number 0 is the signature. The index counts
// within a kind; for flag and data records the tests give the channel's number. A record that is
// not in the layout gives 0.
std::size_t number_of(const Layout& l, RecordKind kind, int index) {
    for (std::size_t i = 0; i < l.records.size(); ++i)
        if (l.records[i].kind == kind && l.records[i].index == index) return i + 1;
    return 0;
}
// Builds the front part of a line that check prints; the first record of a file gives "record 1
// (NAME) at offset 1: ". The record must be in the layout, since its number less one is used as an
// index.
std::string at(const Layout& l, RecordKind kind, int index, const std::string& name) {
    std::size_t n = number_of(l, kind, index);
    return "record " + std::to_string(n) + " (" + name + ") at offset " +
           std::to_string(l.offsets[n - 1]) + ": ";
}

// This small sound run is the base of the check and capacity tests. It makes 12 records: a header,
// a time set, three channels, three data records, one flag record, an instrument and two comments.
// CleanFilesInBothFramings pins that 12, and other tests rely on the three times and on the two
// flag pairs of channel 2.
pelk::RunDescription small_run() {
    pelk::RunDescription d;
    d.timesets = {pelk::TimeSet{{}, {10800, 10900, 11000}}};
    for (const char* n : {"O3", "NO", "NO2"}) {
        pelk::Channel c;
        c.CHNAME = n;
        c.values = {1.0f, 2.0f, 3.0f};
        d.channels.push_back(c);
    }
    // The pairs sit at points 1 and 3, the two ends of the channel's three points, so that a
    // single step further is already outside.
    d.channels[1].flags = {{1, "AA"}, {3, "BB"}};
    pelk::Instrument in;
    in.INSTID = 4;
    d.instruments = {in};
    d.comments = {{'C', {}, "one"}, {'C', {}, "two"}};
    return d;
}

TEST(PkdtoolCheck, CleanFilesInBothFramings) {
    Site site;
    for (Framing f : {Framing::Counted, Framing::Marked}) {
        site.write("RUN.PKD", pelk::write_pkd(small_run(), {.framing = f}));
        RunResult r = pkdtool(site, {"check", "RUN.PKD"});
        EXPECT_EQ(r.status, 0);
        // The whole output is compared, so a sound file may not bring any remark besides these two
        // lines.
        EXPECT_EQ(r.out, "RUN.PKD: ok (12 records)\n1 file, 0 with problems\n");
    }
    site.write("SAMPLE.PKD", source_file("examples/site/runs/ABC123.PKD"));
    EXPECT_EQ(pkdtool(site, {"check", "SAMPLE.PKD"}).status, 0);
}

TEST(PkdtoolCheck, DamagedFilesNameTheRecordAndOffset) {
    using K = RecordKind;
    struct Case {
        const char* name;
        // The function edits the layout in place. It has to build its expected lines after any
        // rebuild, because a record that changes size moves the offsets of the records behind it.
        std::function<std::vector<std::string>(Layout&)> damage;  // returns the expected lines
    };
    // Frames the edited records anew, so that the lengths in the framing fit the damaged data and
    // the fault lies in the record's content alone. Cases that damage the framing or cut the file
    // edit l.file directly and must not call this, or their damage would be undone.
    const auto rebuild = [](Layout& l, Framing f = Framing::Counted) { l = lay_out(l.records, f); };
    const std::vector<Case> cases = {
        {"short channel record",
         [&](Layout& l) {
             pelk::find_record(l.records, K::Channel, 2)->data.resize(40);
             rebuild(l);
             return std::vector<std::string>{at(l, K::Channel, 2, "channel record 2") +
                                             "short record: 40 data bytes, its fields take 62"};
         }},
        {"long header, marked",
         [&](Layout& l) {
             // Ten bytes more than the fields take. The message must speak of 160 data bytes,
             // which is the record's length without what the marked framing adds around it.
             pelk::find_record(l.records, K::Header, 1)->data.resize(160, 0xFE);
             rebuild(l, Framing::Marked);
             return std::vector<std::string>{at(l, K::Header, 1, "header record") +
                                             "long record: 160 data bytes, its fields take 150"};
         }},
        {"trailer disagrees",
         [&](Layout& l) {
             // n counts from 1 while offsets counts from 0, so offsets[n] belongs to the record
             // after the TIMESET record, and the byte before it is the TIMESET record's last.
             // Flipping one bit moves nothing, so the offsets stay right without a new layout.
             std::size_t n = number_of(l, K::TimeSet, 1);
             l.file[l.offsets[n] - 1] ^= 0x10;  // last trailer byte of the TIMESET record
             return std::vector<std::string>{at(l, K::TimeSet, 1, "TIMESET record 1") +
                                             "counted trailer "};
         }},
        {"flag point outside its channel",
         [&](Layout& l) {
             // A flag pair takes four bytes, so byte 4 is the low byte of the second pair's point,
             // which was 3. The index 2 is the number of the channel the flags belong to, not a
             // count of flag records.
             pelk::Record* f = pelk::find_record(l.records, K::Flags, 2);
             f->data[4] = 4;  // the second pair names point 4 of 3
             rebuild(l);
             return std::vector<std::string>{
                 at(l, K::Flags, 2, "flag record of channel 2") +
                 "flag pair 2 names point 4, outside the channel's 1 to 3"};
         }},
        {"time set number out of range, and a comment too long",
         [&](Layout& l) {
             pelk::find_record(l.records, K::Channel, 3)->data[6] = 2;  // CHTSET 2 of 1
             // A comment record is three bytes and its text: "two" makes 6 bytes. With 81 written
             // as the length, the fields would need 3 + 81 = 84 bytes, so the one changed byte
             // brings two lines. The case also shows that check goes on after the first record
             // with a problem.
             pelk::find_record(l.records, K::Comment, 2)->data[1] = 81;
             rebuild(l);
             return std::vector<std::string>{
                 at(l, K::Channel, 3, "channel record 3") +
                     "time set number 2 is outside 0 to NTSET (1)",
                 at(l, K::Comment, 2, "comment record 2") + "comment length 81 is outside 0 to 80",
                 at(l, K::Comment, 2, "comment record 2") +
                     "short record: 6 data bytes, its fields take 84"};
         }},
        {"counts beyond the limits",
         [&](Layout& l) {
             // The header now promises 41 time sets while the whole file has 12 records, so the
             // file must also end too early. That second line is expected without its record and
             // offset, and the search further down treats it differently for that reason.
             pelk::Record* h = pelk::find_record(l.records, K::Header, 1);
             h->data[132] = 41;                                            // NTSET
             pelk::find_record(l.records, K::Channel, 1)->data[10] = 101;  // CHNFLG
             rebuild(l);
             return std::vector<std::string>{
                 at(l, K::Header, 1, "header record") + "NTSET 41 is beyond the limit of 40",
                 "end of file: the header promises this record"};
         }},
        {"parameter record for a channel that does not exist",
         [&](Layout& l) {
             // The records are built from a new description, because small_run has no parameter
             // records to edit. The 2 in the expected line counts parameter records, while the 4
             // is the channel number held in the second of them.
             pelk::RunDescription d = small_run();
             d.aux2 = {{1, {}, {}}, {4, {}, {{1, 1, pelk::val4(1u)}}}};
             l.records = pelk::build_records(d);
             rebuild(l);
             return std::vector<std::string>{at(l, K::Aux2, 2, "parameter record 2") +
                                             "channel number 4 is outside 1 to NCHAN (3)"};
         }},
        {"file cut inside a channel record",
         [&](Layout& l) {
             // The cut leaves 20 bytes from the record's offset on, so the 20 in the message
             // includes the record's framing. The file must not be laid out again, as that would
             // put the whole record back.
             std::size_t n = number_of(l, K::Channel, 3);
             l.file.resize(l.offsets[n - 1] + 20);
             return std::vector<std::string>{
                 at(l, K::Channel, 3, "channel record 3") +
                 "end of file inside the record (20 bytes of it in the file)"};
         }},
        {"instrument record missing",
         [&](Layout& l) {
             // Here the file ends exactly where the instrument record would begin. No record is
             // broken, so the complaint has to come from what the header promises, with the file's
             // size as the offset. The comments behind it are gone too, but the first missing
             // record is the one expected.
             std::size_t n = number_of(l, K::Instrument, 1);
             l.file.resize(l.offsets[n - 1]);
             return std::vector<std::string>{
                 "record " + std::to_string(n) + " (instrument record 1) at offset " +
                 std::to_string(l.file.size()) + ": end of file: the header promises this record"};
         }},
        {"bad signature",
         [&](Layout& l) {
             l.file[0] = 0x41;
             return std::vector<std::string>{
                 "record 0 (signature) at offset 0: bad signature byte 0x41 (0xFC marked or 0xFD "
                 "counted expected)"};
         }},
    };
    Site site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh layout, since damage changes it in place.
        Layout l = lay_out(pelk::build_records(small_run()));
        const std::vector<std::string> expected = c.damage(l);
        site.write("BAD.PKD", l.file);
        RunResult r = pkdtool(site, {"check", "BAD.PKD"});
        EXPECT_EQ(r.status, 2);
        // Expected lines carry the file name in front, except those that begin with "end of file:
        // ": they are the tail of a line whose record is left open, so they are searched for as
        // they stand.
        for (const std::string& e : expected)
            EXPECT_NE(r.out.find(e.rfind("end of file: ", 0) == 0 ? e : "BAD.PKD: " + e),
                      std::string::npos)
                << "missing: " << e << "\nin:\n"
                << r.out;
        // One line per problem, the file's count and the summary of all files.
        const auto lines = std::count(r.out.begin(), r.out.end(), '\n');
        // The expected lines are a lower bound, because one fault may bring further problems with
        // it. The count that check states must still fit what it printed: all lines but the last
        // two are problems, so 3 lines mean "1 problem" and 4 lines mean "2 problems".
        EXPECT_GE(lines, static_cast<long>(expected.size()) + 2) << r.out;
        EXPECT_NE(r.out.find("\nBAD.PKD: " + std::to_string(lines - 2) + " problem"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(r.out.ends_with(" problem" + std::string(lines - 2 == 1 ? "" : "s") +
                                    "\n1 file, 1 with problems\n"))
            << r.out;
    }
}

// Each check of meaning, once on a run that passes it and once on one that fails it: the
// warning names the record, the summary lines count it, and only --strict makes it a failure.
TEST(PkdtoolCheck, DeepChecksWarnOfWhatNoRunHolds) {
    using K = RecordKind;
    struct Case {
        const char* name;
        // Both functions start from small_run. Where a check has a limit, clean goes up to the
        // last value allowed and broken steps past it, so that a limit moved by one would fail on
        // one side or the other.
        std::function<void(pelk::RunDescription&)> clean, broken;
        K kind;
        int index;
        const char* kind_name;
        const char* warning;
    };
    // For the checks that small_run already passes as it is.
    const auto nothing = [](pelk::RunDescription&) {};
    // Clock values are read as day, hour and minute: 10859 is day 1 08:59, so 10865 has minute 65,
    // and 12400 has hour 24. Such values are larger than the ones before them and would pass a
    // check of mere order.
    const Case cases[] = {
        {"minute 60 or more", [](auto& d) { d.CLKA = 10859; }, [](auto& d) { d.CLKA = 10865; },
         K::Header, 1, "header record", "CLKA 10865 is no time of day (minute 65)"},
        {"hour 24 or more", [](auto& d) { d.timesets[0].times[2] = 12359; },
         [](auto& d) { d.timesets[0].times[2] = 12400; }, K::TimeSet, 1, "TIMESET record 1",
         "time 3 12400 is no time of day (hour 24)"},
        {"a clock that runs backwards", nothing, [](auto& d) { d.timesets[0].times[2] = 10850; },
         K::TimeSet, 1, "TIMESET record 1",
         "the clock runs backwards at time 3 (day 1 09:00, then day 1 08:50)"},
        {"CHSIDE beyond NSIDE", [](auto& d) { d.channels[2].CHSIDE = 1; },
         [](auto& d) { d.channels[2].CHSIDE = 2; }, K::Channel, 3, "channel record 3",
         "channel 'NO2': CHSIDE 2 is beyond NSIDE (1): the selection never finds the channel on "
         "that side"},
        {"a value that is no finite number", nothing,
         [](auto& d) { d.channels[0].values[1] = std::numeric_limits<float>::infinity(); }, K::Data,
         1, "data record of channel 1", "channel 'O3': value 2 is no finite number"},
        {"more values than times",
         [](auto& d) {
             d.channels[1].values = {1, 2, 3};
         },
         [](auto& d) {
             d.channels[1].values = {1, 2, 3, 4};
         },
         K::Channel, 2, "channel record 2",
         "channel 'NO': CHNPT 4 is above the 3 points of time set 1: the values beyond have no "
         "time"},
    };
    Site site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelk::RunDescription clean = small_run(), broken = small_run();
        c.clean(clean);
        c.broken(broken);
        site.write("CLEAN.PKD", pelk::write_pkd(clean));
        // The broken run is laid out by hand rather than written in one go because the expected
        // warning names the offset of its record.
        const Layout l = lay_out(pelk::build_records(broken));
        site.write("BROKEN.PKD", l.file);
        // --strict makes any warning a failure, so status 0 on the clean run says that the value
        // right at the limit is accepted.
        const RunResult ok = pkdtool(site, {"check", "--deep", "--strict", "CLEAN.PKD"});
        EXPECT_EQ(ok.status, 0) << ok.out;
        EXPECT_EQ(ok.out.find("warning:"), std::string::npos) << ok.out;
        EXPECT_TRUE(ok.out.ends_with("1 file, 0 with problems, 0 warnings\n")) << ok.out;
        const std::string line =
            "BROKEN.PKD: " + at(l, c.kind, c.index, c.kind_name) + "warning: " + c.warning + "\n";
        const std::string summary = "BROKEN.PKD: ok (" + std::to_string(l.records.size()) +
                                    " records), 1 warning\n1 file, 0 with problems, 1 warning\n";
        const RunResult deep = pkdtool(site, {"check", "--deep", "BROKEN.PKD"});
        // The output is compared in full: one broken value must bring exactly one warning, in the
        // right record. The file still counts as ok, and the warning is counted apart from the
        // problems.
        EXPECT_EQ(deep.out, line + summary);
        EXPECT_EQ(deep.status, 0);
        EXPECT_EQ(pkdtool(site, {"check", "--deep", "--strict", "BROKEN.PKD"}).status, 2);
        // Without --deep, the framing alone: sound.
        EXPECT_EQ(pkdtool(site, {"check", "BROKEN.PKD"}).out,
                  "BROKEN.PKD: ok (" + std::to_string(l.records.size()) +
                      " records)\n1 file, 0 with problems\n");
    }
}

// A directory stands for its .PKD files in name order; -r takes its subdirectories too.
TEST(PkdtoolCheck, ADirectoryIsItsRunFilesInNameOrder) {
    Site site;
    site.mkdir("arch");
    site.mkdir("arch/sub");
    const Bytes run = pelk::write_pkd(small_run());
    // In name order B.PKD comes before a.pkd, because capital letters have the lower codes. The
    // small letters of a.pkd show that the extension counts in either case, C.txt must be left
    // out, and D.PKD may appear only when its directory is named or -r is given.
    for (const char* f : {"arch/B.PKD", "arch/a.pkd", "arch/C.txt", "arch/sub/D.PKD"})
        site.write(f, run);
    const std::string records = std::to_string(pelk::build_records(small_run()).size());
    const auto ok = [&](const char* f) {
        return std::string(f) + ": ok (" + records + " records)\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The sorting holds within a directory. Files and directories named on the command line keep
    // the order in which they were given, as the last row shows with arch/sub before arch/B.PKD.
    const Case cases[] = {
        {{"check", "arch"}, ok("arch/B.PKD") + ok("arch/a.pkd") + "2 files, 0 with problems\n"},
        {{"check", "-r", "arch"},
         ok("arch/B.PKD") + ok("arch/a.pkd") + ok("arch/sub/D.PKD") + "3 files, 0 with problems\n"},
        {{"check", "arch/sub", "arch/B.PKD"},
         ok("arch/sub/D.PKD") + ok("arch/B.PKD") + "2 files, 0 with problems\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
}

// Each count beyond what vaduvav reads: make warns naming the member and refuses with
// --strict; dump and export show the file within the capacities with the same warning, and
// dump --json describes it as written, so that make builds it again.
TEST(PkdtoolCapacities, BeyondTheCapacitiesThroughMakeDumpAndExport) {
    struct Case {
        const char* name;
        std::function<void(pelk::RunDescription&)> grow;
        // The text from the member's name on, shared by all commands; the loop puts the program
        // and the file name in front. It is compared with the whole of standard error, so each
        // grow step must pass just one limit.
        const char* warning;
        bool refused;  // by vaduvav's reader
    };
    const Case cases[] = {
        {"401 values",
         [](auto& d) {
             // The times are raised to 400, which is still allowed, so that the 401 values exceed
             // the limit on values and nothing else.
             d.timesets[0].times.resize(400, 11000);
             d.channels[0].values.resize(401, 1.0f);
         },
         "channels[0].CHNPT: 401 values, beyond the 400 (MAXN) vaduvav reads: its reader refuses "
         "the file",
         true},
        {"401 times", [](auto& d) { d.timesets[0].times.resize(401, 11000); },
         "timesets[0].M: 401 times, beyond the 400 (MAXN) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"81 channels", [](auto& d) { d.channels.resize(81, d.channels[0]); },
         "header.NCHAN: 81 channels, beyond the 80 (MAXC) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"41 time sets", [](auto& d) { d.timesets.resize(41, d.timesets[0]); },
         "header.NTSET: 41 time sets, beyond the 40 (MAXT) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"46 SDIST pairs", [](auto& d) { d.sdist.resize(46); },
         "header.NSDIST: 46 SDIST pairs, beyond the 45 (MAXSD) vaduvav reads: its reader refuses "
         "the file",
         true},
        {"21 instruments", [](auto& d) { d.instruments.resize(21, d.instruments[0]); },
         "header.NINST: 21 instruments, beyond the 20 (MAXINST) vaduvav reads: its reader "
         "refuses the file",
         true},
        {"11 parameters",
         [](auto& d) {
             d.aux2 = {{1, {}, std::vector<pelk::AuxParam>(11)}};
         },
         "aux2[0].N: 11 parameters, beyond the 10 (MAXAUX) vaduvav reads: its reader refuses the "
         "file",
         true},
        {"101 flag pairs",
         [](auto& d) {
             // The two pairs of small_run stay and 99 more are added, all at point 1. That point
             // exists and repeats are no fault of their own, so the number of pairs is the one
             // thing to warn about.
             d.channels[1].flags.resize(101, {1, "AA"});
         },
         "channels[1].CHNFLG: 101 flag pairs, beyond the 100 (MAXFLG) vaduvav reads: its reader "
         "keeps the first 100",
         false},
        {"a flag at point 99",
         [](auto& d) {
             // The channel already has two pairs, so the new one is flags[2]. The channel has
             // three points, which is why the message gives 1 to 3.
             d.channels[1].flags.push_back({99, "ZZ"});
         },
         "channels[1].flags[2].point: point 99 is outside the channel's points 1 to 3: its reader "
         "ignores the pair",
         false},
        {"a 100-character comment", [](auto& d) { d.comments[0].text = std::string(100, 'c'); },
         "comments[0].CMTLEN: 100 characters, beyond the 80 (MAXCMT) vaduvav reads: its reader "
         "keeps the first 80",
         false},
    };
    Site site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelk::RunDescription d = small_run();
        c.grow(d);
        // The run reaches make as a JSON description, the way a user would give it, and the
        // members named in the warnings are those of that description.
        site.write("D.json", pkdtool::write_json(
                                 pkdtool::to_json(pkdtool::Description{Framing::Counted, d})));
        const std::string warning = std::string("pkdtool: D.json: warning: ") + c.warning + "\n";
        // The strict run writes to a file name of its own. Its absence afterwards shows that
        // --strict refuses before anything is written.
        const RunResult strict = pkdtool(site, {"make", "--strict", "D.json", "S.PKD"});
        EXPECT_EQ(strict.status, 2);
        EXPECT_FALSE(site.exists("S.PKD"));
        const RunResult make = pkdtool(site, {"make", "D.json", "R.PKD"});
        EXPECT_EQ(make.status, 0);
        EXPECT_EQ(make.err, warning);
        // Without --strict the run is written in full, beyond what vaduvav reads. Clipping takes
        // place when a file is shown, never in what make writes.
        EXPECT_EQ(site.read("R.PKD"), as_string(pelk::write_pkd(d)));

        // vaduvav refuses it or clips it; dump and export show it either way.
        const std::string shown = std::string("pkdtool: R.PKD: warning: ") + c.warning +
                                  (c.refused ? "; shown within it" : "") + "\n";
        const RunResult dump = pkdtool(site, {"dump", "R.PKD"});
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.err, shown);
        // dump must get as far as the channel table even for the files that vaduvav's reader
        // refuses.
        EXPECT_NE(dump.out.find("\nchannels\n"), std::string::npos);
        const RunResult exported = pkdtool(site, {"export", "R.PKD"});
        EXPECT_EQ(exported.status, 0);
        EXPECT_EQ(exported.err, shown);
        // This is O3's first value at its first time, 10800, searched for without the run name in
        // front. No grow step touches that value, so one text serves all the cases.
        EXPECT_NE(exported.out.find("1,O3,1,0,1,1,1,1,10800,0,1,\r\n"), std::string::npos)
            << exported.out.substr(0, 300);
        const RunResult json = pkdtool(site, {"dump", "--json", "R.PKD"});
        EXPECT_EQ(json.status, 0);
        const RunResult again = pkdtool(site, {"make", "-", "-"}, &json.out);
        EXPECT_TRUE(again.out == site.read("R.PKD")) << c.name;
    }
}

// The reader's old RunID note, with what it means, once per command; --quiet leaves it out.
TEST(PkdtoolCapacities, TheOldRunIdNoteSaysWhatItMeansOnce) {
    Site site;
    pelk::RunDescription d = small_run();
    d.RUNNUM = 5123;
    site.write("R.PKD", pelk::write_pkd(d));
    const std::string note =
        "pkdtool: R.PKD: Note:  This run has old RunID format. RUNNUM 5123 is in the old form and "
        "reads as 50123; vaduvav writes nothing that depends on it (the plot file names the run "
        "by the identifier typed)\n";
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"dump"}, {"dump", "--json"}, {"export"}}) {
        SCOPED_TRACE(testing::PrintToString(command));
        std::vector<std::string> args = command, quiet = command;
        args.push_back("R.PKD");
        quiet.push_back("--quiet");
        quiet.push_back("R.PKD");
        // The whole of standard error is compared, which is what proves that the note comes once
        // and alone. With --quiet the same command must leave standard error empty.
        EXPECT_EQ(pkdtool(site, args).err, note);
        EXPECT_EQ(pkdtool(site, quiet).err, "");
    }
}

// A value null in a description is the missing-value marker.
TEST(PkdtoolCapacities, MakeTakesNullAsTheMissingValue) {
    Site site;
    site.write("D.json",
               std::string("{\"channels\": [{\"CHNAME\": \"O3\", \"values\": [1, null]}]}"));
    ASSERT_EQ(pkdtool(site, {"make", "D.json", "R.PKD"}).status, 0);
    // The expected run sets just what the description names. Members left out of the JSON must
    // therefore take the same defaults as an untouched RunDescription, or the files differ.
    pelk::RunDescription d;
    pelk::Channel c;
    c.CHNAME = "O3";
    c.values = {1.0f, pelk::MISSING};
    d.channels = {c};
    EXPECT_EQ(site.read("R.PKD"), as_string(pelk::write_pkd(d)));
}

TEST(PkdtoolCheck, SurveysAnArchiveFileByFile) {
    using K = RecordKind;
    Site site;
    site.mkdir("arch");
    site.mkdir("arch/SUB");
    const Layout counted = lay_out(pelk::build_records(small_run()));
    const Layout marked = lay_out(pelk::build_records(small_run()), Framing::Marked);
    // The cut file is a copy of the sound layout, so its offsets still tell where the record
    // begins that the cut runs through.
    Layout cut = counted;
    cut.file.resize(cut.offsets[number_of(cut, K::Channel, 3) - 1] + 20);
    Bytes bad_signature = counted.file;
    bad_signature[0] = 0x41;
    site.write("arch/CUT.PKD", cut.file);
    site.write("arch/EMPTY.PKD", std::string());
    site.write("arch/GOOD1.PKD", counted.file);
    site.write("arch/GOOD2.PKD", marked.file);
    site.write("arch/SIG.PKD", bad_signature);

    const std::string records = std::to_string(counted.records.size());
    // The lines of each file, as check prints them; the sound files' lines are the ok lines.
    const std::map<std::string, std::string> lines = {
        {"CUT.PKD", "arch/CUT.PKD: " + at(cut, K::Channel, 3, "channel record 3") +
                        "end of file inside the record (20 bytes of it in the file)\n"
                        "arch/CUT.PKD: 1 problem\n"},
        {"EMPTY.PKD",
         "arch/EMPTY.PKD: record 0 (signature) at offset 0: empty file: no signature byte\n"
         "arch/EMPTY.PKD: 1 problem\n"},
        {"GOOD1.PKD", "arch/GOOD1.PKD: ok (" + records + " records)\n"},
        {"GOOD2.PKD", "arch/GOOD2.PKD: ok (" + records + " records)\n"},
        {"SIG.PKD",
         "arch/SIG.PKD: record 0 (signature) at offset 0: bad signature byte 0x41 "
         "(0xFC marked or 0xFD counted expected)\narch/SIG.PKD: 1 problem\n"},
        {"SUB", "arch/SUB: no .PKD file in this directory\n"},
        {"NONE.PKD", "arch/NONE.PKD: cannot open: No such file or directory\n"},
    };
    const std::set<std::string> sound = {"GOOD1.PKD", "GOOD2.PKD"};
    struct Case {
        std::vector<std::string> files;  // in the order given, as a shell glob sorts them
        bool quiet;
    };
    // The file named twice in the last row counts twice, so that row ends in "3 files, 1 with
    // problems". The rows come with and without --quiet over the same files to show that the
    // totals do not depend on it.
    const Case cases[] = {
        {{"CUT.PKD", "EMPTY.PKD", "GOOD1.PKD", "GOOD2.PKD", "SIG.PKD", "SUB"}, false},
        {{"CUT.PKD", "EMPTY.PKD", "GOOD1.PKD", "GOOD2.PKD", "SIG.PKD", "SUB"}, true},
        {{"GOOD1.PKD", "GOOD2.PKD"}, false},
        {{"GOOD1.PKD", "GOOD2.PKD"}, true},
        {{"SUB", "NONE.PKD", "GOOD2.PKD"}, false},  // it goes on after a file it cannot read
        {{"GOOD1.PKD", "SIG.PKD", "GOOD1.PKD"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"check"};
        if (c.quiet) args.push_back("--quiet");
        std::string out, err;
        int bad = 0;
        for (const std::string& f : c.files) {
            args.push_back("arch/" + f);
            const bool ok = sound.count(f) != 0;
            // An argument that is no readable run file counts among the files with problems, just
            // as a damaged one does, and so raises the status to 2.
            bad += ok ? 0 : 1;
            // --quiet drops the ok lines and nothing else: problems and the summary are still
            // printed.
            if (!ok || !c.quiet) out += lines.at(f);
            if (f == "SUB" || f == "NONE.PKD") err += "pkdtool: " + lines.at(f);
        }
        out +=
            std::to_string(c.files.size()) + " files, " + std::to_string(bad) + " with problems\n";
        SCOPED_TRACE(testing::PrintToString(args));
        RunResult r = pkdtool(site, args);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, bad == 0 ? 0 : 2);
    }
}

// ---- convert -----------------------------------------------------------------------------

TEST(PkdtoolConvert, RoundTripsBetweenTheFramings) {
    Site site;
    // The entry at index 2 is the format 1 run, which has bytes such as 0xFC and 0xFE in its
    // header text, values and comments.
    const pelk::RunDescription run = round_trip_runs()[2].second;  // escapes in texts and values
    const Bytes counted = pelk::write_pkd(run),
                marked = pelk::write_pkd(run, {.framing = Framing::Marked});
    site.write("C.PKD", counted);
    site.write("M.PKD", marked);
    site.write("W.PKD", pelk::write_pkd(run, {.header_size = 4}));
    struct Case {
        const char* in;
        const char* to;
        const Bytes* expected;
    };
    // A file that is already in the framing asked for is written anew, not copied: W.PKD has
    // four-byte headers, and its counted output must equal C.PKD. The same run thus gives one and
    // the same file for a framing, whatever it was converted from.
    const Case cases[] = {
        {"C.PKD", "marked", &marked},   {"M.PKD", "counted", &counted},
        {"C.PKD", "counted", &counted}, {"W.PKD", "counted", &counted},  // smallest headers
        {"W.PKD", "marked", &marked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " to " + c.to);
        RunResult r = pkdtool(site, {"convert", "--to", c.to, c.in, "OUT.PKD"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(site.read("OUT.PKD") == as_string(*c.expected));
        // And back.
        RunResult back = pkdtool(site, {"convert", "--to=counted", "OUT.PKD", "-"});
        // The way back writes to standard output and spells the option with an equals sign, so
        // both spellings of --to and both kinds of output are covered.
        EXPECT_TRUE(back.out == as_string(counted));
    }
    // Two bytes less leave the last record incomplete. The fault shows itself only at the very
    // end, when the rest of the file has already been read without trouble.
    Bytes cut = counted;
    cut.resize(cut.size() - 2);
    site.write("CUT.PKD", cut);
    RunResult r = pkdtool(site, {"convert", "--to", "marked", "CUT.PKD", "OUT2.PKD"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("pkdtool: CUT.PKD: record "), std::string::npos);
    EXPECT_NE(r.err.find(": end of file inside the record"), std::string::npos);
    // Even a fault in the last record may not leave an output file, so the earlier records must
    // not remain as a file that looks complete.
    EXPECT_FALSE(site.exists("OUT2.PKD"));
}

// ---- explain -----------------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
    // Either CR or LF ends a line and empty lines are dropped. A CRLF pair thus ends one line and
    // not two, and texts with either kind of line end give the same list. A last line without an
    // end is kept.
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Blanks are taken off the right end only, where a name is padded. Leading blanks and tabs stay,
// because they would be part of the name.
std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Species with a block in the plot file, each with its number of data lines.
std::map<std::string, int> plot_blocks(const std::string& spl) {
    std::map<std::string, int> blocks;
    std::string current;
    for (const std::string& l : lines_of(spl)) {
        // A line that begins with "* " opens a block and sets its count to 0, so a species without
        // data lines still has an entry. A data line is the side letter A or B followed by " %D1
        // ", and it is counted for the block opened last.
        if (l.rfind("* ", 0) == 0)
            current = trim(l.substr(2)), blocks[current] = 0;
        else if (l.size() > 2 && (l[0] == 'A' || l[0] == 'B') && l.substr(1, 5) == " %D1 ")
            ++blocks[current];
    }
    return blocks;
}

// The same from explain: "species X", its "...; plotted" side lines, "block ...: yes".
std::map<std::string, int> explained_blocks(const std::string& out) {
    std::map<std::string, int> blocks;
    std::string current;
    int plotted = 0;
    for (const std::string& l : lines_of(out)) {
        // A heading such as "species O3" has no colon, which sets it apart from other lines that
        // begin with the same word.
        if (l.rfind("species ", 0) == 0 && l.find(':') == std::string::npos) {
            // The 8 is the length of "species ". What explain adds in brackets after the name is
            // cut off: the position of " (" less 8 is the length of the name, and without a
            // bracket the name runs to the end of the line.
            current = l.substr(
                8, l.find(" (") == std::string::npos ? std::string::npos : l.find(" (") - 8);
            // The count starts afresh with each species. Side lines that end in "; not plotted"
            // are not counted below, since their last nine characters are "t plotted" and not ";
            // plotted".
            plotted = 0;
        } else if (l.size() > 9 && l.substr(l.size() - 9) == "; plotted") {
            ++plotted;
        } else if (l == "  block in the plot file: yes") {
            // The species enters the map only when explain says that it has a block. The count of
            // plotted sides can then be compared directly with the data lines of the plot file.
            blocks[current] = plotted;
        }
    }
    return blocks;
}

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

struct ExplainCase {
    // The name is also the key into json_facts(). A case whose name has no entry there is still
    // run, but without its particular facts, so a rename must be made in both places.
    const char* name;
    std::vector<std::string> args;
    std::optional<Bytes> run;  // runs/RUN1.PKD (or ABC123.PKD for the sample cases)
    // An empty string means that the site gets no species list at all, not an empty one.
    std::string species = "O3\nNO\nNO2      NO2-X\n";
    // With false, the site has no MODELING.PRM and thus no PKD= prefix, and the run data file is
    // put in the site directory itself instead of runs.
    bool config = true;
    // Each entry is searched for together with a line end, so it must reach to the end of its
    // line, while its beginning may be left out.
    std::vector<std::string> expect = {};        // lines explain must print
    // Called last, when the runs directory and the usual files are there, so it can add to them.
    std::function<void(const Site&)> more = {};  // more of the site
};

std::vector<ExplainCase> explain_cases() {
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
    // A run with both sides needs two sources for each model, so the limit here is 4 models and
    // the fifth and sixth bring the message.
    cases.push_back({"sample, both sides with six models",
                     {"ABC123", "M1", "M2", "M3", "M4", "M5", "M6"},
                     sample,
                     "O3\n",
                     true,
                     {"  console: Only first 4 models will be in output file."}});
    // The letter picks side 2 of a run that has two sides, and it stays in the plot file's name.
    // Compare RUN1B below: that run has one side, so the letter is dropped and the file is
    // RUN1.SPL.
    cases.push_back({"sample, side letter B",
                     {"ABC123B", "M1"},
                     sample,
                     "O3\nNO2\nHCHO\nPROPENE\n",
                     true,
                     {"plot file: vaduvav writes ABC123B.SPL with 3 species blocks"}});
    cases.push_back(
        {"sample, side letter A",
         {"ABC123A"},
         sample,
         "HCHO\nNO2\nPAN\n",
         true,
         {"  side 1: candidates 9 (priority 3), 10 (priority 3); best 9; tie with channel 10 at "
          "priority 3: the first stays best, no message; 7 usable points: plotworthy; plotted"}});

    // This run is the base of most cases below. It starts at 09:00 with times from 08:00 to 11:00.
    // A point with a value at or before the start sets the count of usable points back to 1, so
    // four full values give 1, 1, 2, 3: the 3 usable points expected.
    pelk::RunDescription one;
    one.NSIDE = 1;
    one.CLKA = 10900;
    one.timesets = {pelk::TimeSet{{}, {10800, 10900, 11000, 11100}}};
    // The two O3 channels lie on different sides but compete, because the run has one side:
    // channel 2 wins with priority 1 over 2. The NO channels tie at priority 2 and are left out.
    // NO2 has values at 08:00 and 11:00 only, which makes 1 and then 2, just enough to be plotted.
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

    pelk::RunDescription thin = one;
    thin.channels = {chan("O3", 1, 1, 1, {M, 5, M, M}),   // one usable point, at the start
                     chan("NO", 1, 1, 0, {1, 2, 3, 4}),   // no time set
                     chan("NO2", 1, 1, 3, {1, 2, 3, 4}),  // a time set the run does not have
                     chan("CO", 1, 1, 1, {M, M, M, M})};
    // Each species fails for a reason of its own: too few points, no time set, a time set that is
    // not there, nothing but missing values, and no channel at all. With nothing left to plot, the
    // run ends with status 1.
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

    // The run data file lies in the site directory here, because without a configuration file no
    // prefix sends vaduvav to runs.
    cases.push_back(
        {"no configuration file",
         {"RUN1"},
         pelk::write_pkd(one),
         "O3\n",
         false,
         {"configuration: MODELING.PRM does not exist (vaduvav creates it empty): species list "
          "PLTNAMES.LIS, run data prefix none"}});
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
    twins.NSIDE = 2;
    // The twins have priority 0, which would beat the priority 1 of the right channels. If names
    // were compared loosely, a twin would be chosen as best, so the expected lines prove the
    // comparison of all 8 bytes.
    twins.channels = {chan("ETHENE", 1, 1, 1, {1, 2, 3, 4}), chan("ETHENE", 1, 0, 1, {1, 2, 3, 4}),
                      chan("Ethene", 2, 0, 1, {1, 2, 3, 4}), chan("ETHENE", 2, 1, 1, {1, 2, 3, 4})};
    // The explicit length is needed: without it the string would end at the first of the two zero
    // bytes and be padded like any other name, and the twin would be gone.
    twins.channels[1].CHNAME = std::string("ETHENE\0\0", 8);
    // Channel 4 refers to the instrument below, whose identifier of -10000 needs six characters
    // where the data line has five columns. The channel is plotted all the same, but its line
    // shows asterisks.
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

    pelk::RunDescription wide = one;
    // The count alone is raised. It is one above the 80 channels allowed, and vaduvav ends on the
    // header before it looks for the channels.
    wide.NCHAN = 81;
    cases.push_back({"too many channels",
                     {"RUN1"},
                     pelk::write_pkd(wide),
                     "O3\n",
                     true,
                     {"  console: MAXC <      81", "vaduvav ends here with status 2"}});
    std::vector<pelk::Record> recs = pelk::build_records(one);
    pelk::find_record(recs, RecordKind::Channel, 2)->data.resize(30);
    cases.push_back({"damaged record",
                     {"RUN1"},
                     pelk::assemble(recs, {}),
                     "O3\n",
                     true,
                     {"  console: ERROR READING CHAN INFO       2",
                      "  standard error: ZOVIVOV ABORTED", "vaduvav ends here with status 3"}});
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
    // No run is given, so the set-up writes no file of that name, and the directory made
    // afterwards can take its place.
    cases.push_back({"cause: a directory",
                     {"RUN1"},
                     std::nullopt,
                     "O3\n",
                     true,
                     {"  cause: runs/RUN1.PKD is a directory"},
                     [](const Site& site) { site.mkdir("runs/RUN1.PKD"); }});
    // The length of 59 is that of the whole name vaduvav would open: 5 characters of "runs\", the
    // 50 of the identifier and 4 of ".PKD".
    cases.push_back({"cause: a name longer than 51 characters",
                     {std::string(50, 'L')},
                     std::nullopt,
                     "O3\n",
                     true,
                     {"  cause: the name is 59 characters long: vaduvav cannot open a name of more "
                      "than 51"}});
    // This case needs a file system that tells capital from small letters, because run1.pkd and
    // Run1.PKD must be two files in one directory. Either of them alone would be taken; it is the
    // choice between two that makes vaduvav take none.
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
             // The file's bytes are held by the lambda itself, since it is called after
             // explain_cases() has returned and its local runs are gone.
             for (const char* f : {"runs/run1.pkd", "runs/Run1.PKD", "RUN1.PKD"})
                 site.write(f, file);
         }});

    // Near misses of species without a channel, and the channels no species line names.
    pelk::RunDescription near = one;
    near.NSIDE = 2;
    near.channels.push_back(chan("SO2", 2, 1, 1, {1, 2, 3, 4}));
    // The side letter A leaves side 1, so SO2 on side 2 is a near miss. The last line lists
    // channels 1, 2 and 5, which no species line names exactly. NO and SO2 are absent from it
    // because a line does name them, even though SO2 is on the other side.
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
    night.NSIDE = 1;
    night.CLKA = 12300;
    night.CLKB = 20100;
    // Both channels are measured across midnight. The first set goes on to day 2, so its five
    // points count up to 5, the last lying after the end at 01:00. The second falls back to day 1
    // 00:00: with the start at 23:00 the count runs 1, 1, 2, 1, 1, which leaves 1 usable point.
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
    // Side 1 takes sources 1 to 4 and side 2 takes 5 to 8, so model M1 is sources 1 and 5, and M4
    // is 4 and 8. M5 to M8 are read but find no place, while M9 is never read, and explain must
    // give each its own reason.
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
    // The same nine models with a side letter: one source for each model is enough, so eight of
    // them fit and just M9 is dropped.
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
    // The third character of RUN1 is N, so side 1's sources end in R, while side 2's end in B as
    // for any run.
    cases.push_back({"both sides, an identifier without C",
                     {"RUN1", "MX"},
                     pelk::write_pkd(old),
                     "O3\n",
                     true,
                     {"  model MX: source 1 RUN1R;MX (side 1), source 2 RUN1B;MX (side 2)",
                      "  side 1's sources end in R: the third character of RUN1 is not C, the old "
                      "form of run identifiers (the current form, with C, gets A)"}});

    std::string many;
    // The list runs from S0 to S100, which makes 101 names and is enough to pass the limit. None
    // of them needs a channel, since vaduvav ends while it reads the list.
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

void set_up_site(const Site& site, const ExplainCase& c) {
    if (c.config) site.write("MODELING.PRM", std::string("PKD=runs\\\r\n"));
    site.mkdir("runs");
    if (c.run) {
        // The identifier may carry a side letter that the file name does not have: ABC123, ABC123A
        // and ABC123B all read ABC123.PKD, and any other identifier gets RUN1.PKD. A case that
        // brings a run must therefore use a name of one of these two families.
        const std::string name = c.args[0].rfind("ABC123", 0) == 0 ? "ABC123.PKD" : "RUN1.PKD";
        site.write(c.config ? "runs/" + name : name, *c.run);
    }
    // An empty list is left out rather than written, so that the case without a species list meets
    // a missing file.
    if (!c.species.empty()) site.write("PLTNAMES.LIS", c.species);
    if (c.more) c.more(site);
}

TEST(PkdtoolExplain, PlotFileNameThatCannotBeCreated) {
    // The run data file is read under the name cut at the blank; the plot file would be
    // written under that same name, which the program refuses.
    Site site;
    site.write("RUN", pelk::write_pkd(sample::abc123()));
    site.write("PLTNAMES.LIS", "O3\n");
    const std::vector<std::string> before = site.list();
    RunResult e = pkdtool(site, {"explain", "'RUN 12'"});
    EXPECT_EQ(e.status, 4);
    EXPECT_NE(e.out.find("plot file: RUN 12.SPL cannot be created (invalid file name): vaduvav "
                         "ends with the failure report\n"),
              std::string::npos)
        << e.out;
    // explain describes a run of vaduvav without doing what it does, so the site must hold the
    // same files as before, even when the plot file is the thing that fails.
    EXPECT_EQ(site.list(), before);
    // vaduvav itself runs last, after the files have been compared, because it may create files of
    // its own in the site.
    EXPECT_EQ(site.run({"'RUN 12'"}).status, 4);
}

TEST(PkdtoolExplain, AgreesWithThePlotFileVaduvavWrites) {
    for (const ExplainCase& c : explain_cases()) {
        SCOPED_TRACE(c.name);
        // Two sites are set up alike, one for each program. vaduvav creates files, and in a shared
        // site explain would see them, or they would be taken for files that explain had made.
        Site plain, quiet;
        set_up_site(plain, c);
        set_up_site(quiet, c);
        const std::vector<std::string> before = quiet.list();
        RunResult v = plain.run(c.args);
        std::vector<std::string> args{"explain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult e = pkdtool(quiet, args);

        EXPECT_EQ(e.status, v.status) << e.out;
        EXPECT_EQ(quiet.list(), before) << "explain created or removed a file";
        // vaduvav creates an empty configuration file where there is none. explain must report
        // that without doing it.
        if (!c.config) {
            EXPECT_FALSE(quiet.exists("MODELING.PRM"));
        }
        for (const std::string& l : c.expect)
            EXPECT_NE(e.out.find(l + "\n"), std::string::npos) << "missing: " << l << "\nin:\n"
                                                               << e.out;
        // Every message of vaduvav, in explain's words.
        for (const std::string& l : lines_of(v.out)) {
            // The message that the plot file was created is passed over, because explain creates
            // none and tells of the file in a line of its own.
            if (l.rfind("File = ", 0) == 0 && l.find(".SPL created.") != std::string::npos)
                continue;
            EXPECT_NE(e.out.find("console: " + l), std::string::npos) << l << "\nin:\n" << e.out;
        }
        for (const std::string& l : lines_of(v.err))
            EXPECT_NE(e.out.find("  standard error: " + l + "\n"), std::string::npos) << l;
        if (v.status == 0) {
            const std::vector<std::string> left = plain.list();
            std::string spl;
            for (const std::string& f : left)
                if (f.size() > 4 && f.substr(f.size() - 4) == ".SPL") spl = plain.read(f);
            // Without this stop, an empty plot file and an explain that names no block would agree
            // with each other and the test would pass.
            ASSERT_FALSE(spl.empty());
            // The two maps compare the names of the species and also the number of sides plotted
            // for each, so a side that explain gets wrong shows even where the species has its
            // block.
            EXPECT_EQ(explained_blocks(e.out), plot_blocks(spl)) << e.out << spl;
        }
    }
}

// ---- explain --json ----------------------------------------------------------------------

// A document as "path=value" lines: members by key, species by name, sides by side number,
// other array items by their place from 1; strings as their bytes (each code point one
// byte), an empty array as [].
void flatten(const pkdtool::Json& v, const std::string& path, std::set<std::string>& out) {
    using T = pkdtool::Json::Type;
    // Paths are joined with slashes and the top level has none in front, which gives lines such as
    // "species/NO2/sides/1/best=6". An object without members leaves no line.
    const std::string at = path.empty() ? "" : path + "/";
    switch (v.type) {
        case T::Object:
            for (const pkdtool::Member& m : v.members) flatten(m.value, at + m.key, out);
            return;
        case T::Array:
            // An empty array needs a line of its own, or it could not be told from a member that
            // is absent from the document.
            if (v.items.empty()) out.insert(path + "=[]");
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                const pkdtool::Json& item = v.items[i];
                const pkdtool::Json* name = item.find("name");
                // The side number serves as label only in the arrays called sides. Near misses and
                // model sources have a member of the same name, but they must keep their name or
                // their place as label. For a run with one side picked, the label thus says 2 even
                // where the array has a single item.
                const pkdtool::Json* side = path.ends_with("/sides") ? item.find("side") : nullptr;
                std::string label = std::to_string(i + 1);
                uint32_t bad = 0;
                // Failure is not reported here, since the name is itself a member of the item and
                // the string case below checks it. Items that share a name in one array get the
                // same path, and equal lines then fall together in the set.
                if (name && name->type == T::String) pkdtool::utf8_to_bytes(name->text, label, bad);
                if (side) label = side->text;
                flatten(item, at + label, out);
            }
            return;
        case T::String: {
            std::string bytes;
            uint32_t bad = 0;
            EXPECT_TRUE(pkdtool::utf8_to_bytes(v.text, bytes, bad)) << path;
            out.insert(path + "=" + bytes);
            return;
        }
        case T::Number:
            // Numbers are kept as they are written in the document, so a fact must be spelled the
            // same way: 1 and 1.0 would be two different lines.
            out.insert(path + "=" + v.text);
            return;
        case T::Bool:
            out.insert(path + "=" + (v.boolean ? "true" : "false"));
            return;
        case T::Null:
            out.insert(path + "=null");
            return;
    }
}

// Species with a block, each with its plotted sides, as the document states them.
std::map<std::string, int> json_blocks(const pkdtool::Json& doc) {
    std::map<std::string, int> blocks;
    // A run that ends before its species are chosen has null here. That gives no items and an
    // empty map, the same as explained_blocks finds in the text form. The members looked up in the
    // loop must be there, since they are used without a test.
    for (const pkdtool::Json& sp : doc.find("species")->items) {
        if (!sp.find("block")->boolean) continue;
        int plotted = 0;
        for (const pkdtool::Json& side : sp.find("sides")->items)
            plotted += side.find("plotted")->boolean ? 1 : 0;
        std::string name;
        uint32_t bad = 0;
        pkdtool::utf8_to_bytes(sp.find("name")->text, name, bad);
        blocks[name] = plotted;
    }
    return blocks;
}

// Facts the document must state, by case of explain_cases().
const std::map<std::string, std::vector<std::string>>& json_facts() {
    // The length of 8 takes in the two zero bytes, which are part of the twin's path just as they
    // are part of its name.
    static const std::string nul2("ETHENE\0\0", 8);
    static const std::string twin1 = "species/ETHENE/sides/1/twins/" + nul2 + "/";
    // The facts are a selection for each case, not the whole document. A null says that the step
    // was not reached or that the value does not apply, as for species and plot_file in a run that
    // ends on its data file. The entry "the sample site" belongs to no case of explain_cases() but
    // to the first call in JsonStatesWhatVaduvavDoes.
    static const std::map<std::string, std::vector<std::string>> facts = {
        {"sample, both sides",
         {"command_line/run=ABC123",
          "command_line/side=0",
          "command_line/side_letter=null",
          "command_line/models/1=MODA",
          "command_line/models/2=MODB",
          "configuration/exists=true",
          "configuration/species_list=PLTNAMES.LIS",
          "configuration/prefix=runs\\",
          "run/file=runs\\ABC123.PKD",
          "run/sides=2",
          "run/channels=13",
          "run/time_sets=3",
          "species_list/species=7",
          "species/O3/sides/1/candidates/2/channel=3",
          "species/O3/sides/1/candidates/2/priority=2",
          "species/NO2/second_name=NO2-UNC",
          "species/NO2/sides/1/best=6",
          "species/NO2/sides/1/tie/channel=7",
          "species/NO2/sides/1/tie/priority=1",
          "species/NO2/sides/1/tie/consequence=left_out",
          "species/NO2/sides/1/tie/console=More than one NO2      with priority       1",
          "species/NO2/sides/1/verdict=null",
          "species/NO2/sides/1/plotted=false",
          "species/NO2/sides/2/plotted=true",
          "species/NO2/block=true",
          "species/HCHO/sides/1/tie/consequence=first_stays_best",
          "species/HCHO/sides/1/tie/console=null",
          "species/HCHO/sides/1/usable_points=7",
          "species/HCHO/sides/1/verdict=plotworthy",
          "species/HCHO/sides/2/best=null",
          "species/PAN/sides/1/verdict=too_few_points",
          "species/PAN/sides/1/usable_points=0",
          "species/PAN/block=false",
          "selection/console=[]",
          "plot_file/name=ABC123.SPL",
          "plot_file/written=true",
          "plot_file/species_blocks=5",
          "ended_in=null",
          "status=0"}},
        {"the sample site",
         {"configuration/species_list=PLTNAMES.LIS", "configuration/prefix=runs\\",
          "run/console/1=PROPENE , UNITS SET TO BLANK", "species_list/species=9",
          "species/TOLUENE/block=false", "plot_file/species_blocks=5", "status=0"}},
        {"sample, both sides with six models",
         {"command_line/models/6=M6",
          "plot_file/console/1=Only first 4 models will be in output file."}},
        {"sample, side letter B",
         {"command_line/run=ABC123B", "command_line/side_letter=B", "command_line/side=2",
          "species/O3/sides/2/plotted=true", "plot_file/name=ABC123B.SPL"}},
        {"one side: sides ignored, tie at 2, letter dropped",
         {"command_line/side_letter=B", "run/sides=1", "species/O3/sides/1/best=2",
          "species/NO/sides/1/tie/consequence=left_out", "species/NO2/second_name=NO2-X",
          "species/NO2/sides/1/usable_points=2", "plot_file/name=RUN1.SPL",
          "species/O3/sides/1/twins=[]", "species/O3/sides/1/data_line/channel=2",
          "species/NO/sides/1/data_line=null"}},
        {"nothing plotworthy",
         {"species/O3/sides/1/verdict=too_few_points", "species/O3/sides/1/usable_points=1",
          "species/NO/sides/1/verdict=no_time_set", "species/NO/sides/1/usable_points=null",
          "species/NO2/sides/1/verdict=empty_time_set", "species/NO2/sides/1/time_set=3",
          "species/XX/sides/1/best=null", "species/XX/sides/1/candidates=[]",
          "selection/console/1=Run RUN1 has no plotworthy channels.", "plot_file=null",
          "ended_in=selection", "status=1"}},
        {"no configuration file",
         {"configuration/exists=false", "configuration/species_list=PLTNAMES.LIS",
          "configuration/prefix=null", "run/file=RUN1.PKD"}},
        {"no run data file",
         {"run/file=runs\\NONE.PKD", "run/sides=null", "species=null", "run/cause/kind=not_found",
          "run/console/1=File = runs\\NONE.PKD does not exist.", "species_list=null",
          "selection=null", "plot_file=null", "ended_in=run", "status=2"}},
        {"twins and an identifier that does not fit",
         // Twins are listed by name, as species are.
         {twin1 + "channel=2", twin1 + "name=" + nul2, twin1 + "priority=0",
          twin1 + "differs=padding", "species/ETHENE/sides/1/data_line/instrument=0",
          "species/ETHENE/sides/1/data_line/channel=1",
          "species/ETHENE/sides/2/twins/Ethene  /channel=3",
          "species/ETHENE/sides/2/twins/Ethene  /differs=letter_case",
          "species/ETHENE/sides/2/plotted=true", "species/ETHENE/sides/2/data_line/instrument=null",
          "species/ETHENE/sides/2/data_line/channel=null"}},
        {"too many channels", {"run/console/1=MAXC <      81", "ended_in=run", "status=2"}},
        {"cause: the first byte is no signature",
         {"run/cause/kind=bad_signature", "run/cause/byte=120", "run/cause/length=null",
          "run/cause/tried=[]", "species=null", "unnamed_channels=null", "ended_in=run"}},
        {"cause: a directory", {"run/cause/kind=directory", "run/cause/byte=null"}},
        {"cause: a name longer than 51 characters",
         {"run/cause/kind=too_long", "run/cause/length=59"}},
        {"cause: no such file, the names tried",
         {"run/cause/kind=not_found", "run/cause/tried/1=runs\\RUN1.PKD",
          "run/cause/tried/2=runs/RUN1.PKD", "run/cause/tried/3=runs/Run1.PKD",
          "run/cause/tried/4=runs/run1.pkd"}},
        {"near misses",
         {"species/o 3/sides/1/near_misses/O3      /channel=1",
          "species/o 3/sides/1/near_misses/O3      /how=loose", "species/o 3/lost_to_tab=false",
          "species/NO2\tNO2X/lost_to_tab=true",
          "species/NO2\tNO2X/sides/1/near_misses/NO2     /how=before_tab",
          "species/SO2/sides/1/near_misses/SO2     /how=other_side",
          "species/SO2/sides/1/near_misses/SO2     /side=2", "species/NO/sides/1/near_misses=[]",
          "unnamed_channels/NO2     /channel=5", "run/cause=null"}},
        {"a window that passes midnight",
         {"run/passes_midnight=true", "run/end=day 2 01:00", "run/end_clock=20100",
          "species/O3/sides/1/clock_window/after_end=1",
          "species/O3/sides/1/clock_window/not_counted=0",
          "species/O3/sides/1/clock_window/backwards_at=null",
          "species/NO/sides/1/clock_window/measured=5",
          "species/NO/sides/1/clock_window/before_start=4",
          "species/NO/sides/1/clock_window/not_counted=4",
          "species/NO/sides/1/clock_window/backwards_at=4"}},
        {"sample, both sides with nine models",
         {"command_line/models/8=M8", "plot_file/models/M1/sources/1/source=ABC123A;M1",
          "plot_file/models/M1/sources/2/source=ABC123B;M1",
          "plot_file/models/M1/sources/2/number=5", "plot_file/models/M1/sources/2/side=2",
          "plot_file/models/M1/dropped=null", "plot_file/models/M5/sources=[]",
          "plot_file/models/M5/dropped=more_than_4_per_side",
          "plot_file/models/M9/dropped=more_than_8", "run/passes_midnight=false"}},
        {"one side with nine models, an old RUNNUM",
         {"run/old_runid/written=5123", "run/old_runid/read=50123",
          "plot_file/models/M8/sources/1/source=RUN1A;M8",
          "plot_file/models/M8/sources/1/side=null", "plot_file/models/M9/dropped=more_than_8"}},
        {"both sides, an identifier without C",
         {"plot_file/models/MX/sources/1/source=RUN1R;MX",
          "plot_file/models/MX/sources/2/source=RUN1B;MX", "run/old_runid/read=50123"}},
        {"damaged record",
         {"run/console/1=ERROR READING CHAN INFO       2", "run/standard_error/1=ZOVIVOV ABORTED",
          "ended_in=run", "status=3"}},
        {"no species list",
         {"species_list/species=null",
          "species_list/console/1=PLTNAMES file = PLTNAMES.LIS does not exist.",
          "ended_in=species_list", "status=2"}},
        {"too many species",
         {"species_list/standard_error/1=INCREASE MAXNAM IN VADUVAV", "ended_in=species_list",
          "status=3"}},
    };
    return facts;
}

// explain --json in a site set up by set_up, against vaduvav in a site set up the same way.
void expect_json_agrees(const std::string& name, const std::function<void(const Site&)>& set_up,
                        const std::vector<std::string>& run_args) {
    SCOPED_TRACE(name);
    // vaduvav gets a site of its own, as in the test of the text form. Both forms of explain share
    // the other one, which works because explain leaves the site as it was.
    Site plain, quiet;
    set_up(plain);
    set_up(quiet);
    const std::vector<std::string> before = quiet.list();
    const RunResult v = plain.run(run_args);
    std::vector<std::string> args{"explain", "--json"};
    args.insert(args.end(), run_args.begin(), run_args.end());
    const RunResult j = pkdtool(quiet, args);
    // The second argument is --json, so taking it out gives the same command in its text form.
    args.erase(args.begin() + 1);
    const RunResult text = pkdtool(quiet, args);

    EXPECT_EQ(j.status, v.status);
    // The reader's messages belong in the document, so nothing may be left for standard error.
    EXPECT_EQ(j.err, "");
    EXPECT_EQ(quiet.list(), before) << "explain created or removed a file";
    // Anything beyond ASCII has to be written as an escape. The test holds whether char is signed
    // or not: a high byte is either negative and below 0x20, or above 0x7F.
    EXPECT_TRUE(std::all_of(j.out.begin(), j.out.end(), [](char ch) {
        return ch == '\n' || (ch >= 0x20 && ch < 0x7F);
    })) << "not ASCII";
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(j.out, error);
    // A failure here leaves this function and not the test, so the caller goes on with the next
    // case.
    ASSERT_TRUE(doc) << error << "\n" << j.out;
    std::set<std::string> facts;
    flatten(*doc, "", facts);
    EXPECT_TRUE(facts.count("status=" + std::to_string(v.status))) << j.out;
    // The document names the step in which the run ended exactly when the status is not 0. The
    // comparison checks both directions at once.
    EXPECT_EQ(facts.count("ended_in=null") == 1, v.status == 0) << j.out;
    if (auto f = json_facts().find(name); f != json_facts().end()) {
        for (const std::string& fact : f->second)
            EXPECT_TRUE(facts.count(fact)) << "missing: " << fact << "\nin:\n" << j.out;
    }

    // Every message of vaduvav stands in the document.
    std::set<std::string> said;
    for (const std::string& fact : facts) {
        // The cut is at the first equals sign because a message may hold one itself:
        // "run/console/1=File = runs\NONE.PKD does not exist." must give the whole message.
        const std::size_t eq = fact.find('=');
        const std::string path = fact.substr(0, eq);
        // The word is looked for anywhere in the path, since messages stand in several places:
        // under the step that prints them, and within a tie between two channels.
        if (path.find("/console") != std::string::npos ||
            path.find("/standard_error") != std::string::npos)
            said.insert(fact.substr(eq + 1));
    }
    for (const std::string& l : lines_of(v.out)) {
        if (l.rfind("File = ", 0) == 0 && l.find(".SPL created.") != std::string::npos) continue;
        EXPECT_TRUE(said.count(l)) << "console line not in the document: " << l;
    }
    for (const std::string& l : lines_of(v.err))
        EXPECT_TRUE(said.count(l)) << "standard error line not in the document: " << l;

    // The plotted species are the species blocks of the plot file vaduvav writes, and
    // the same as the text form says.
    EXPECT_EQ(json_blocks(*doc), explained_blocks(text.out)) << j.out << text.out;
    EXPECT_EQ(text.status, j.status);
    // The plot file is looked for by its extension, not by a name worked out here, so that the
    // name in the document can be checked against what vaduvav really wrote.
    std::string spl_name, spl;
    for (const std::string& f : plain.list())
        if (f.ends_with(".SPL")) spl_name = f, spl = plain.read(f);
    if (v.status == 0) {
        ASSERT_FALSE(spl.empty());
        EXPECT_EQ(json_blocks(*doc), plot_blocks(spl)) << j.out << spl;
        EXPECT_TRUE(facts.count("plot_file/name=" + spl_name)) << j.out;
        EXPECT_TRUE(
            facts.count("plot_file/species_blocks=" + std::to_string(plot_blocks(spl).size())));
    } else {
        // A run that fails must leave no plot file, and the document then has null in place of the
        // whole plot_file object.
        EXPECT_EQ(spl_name, "");
        EXPECT_TRUE(facts.count("plot_file=null")) << j.out;
    }
}

TEST(PkdtoolExplain, JsonStatesWhatVaduvavDoes) {
    // The sample site as it is checked in.
    expect_json_agrees(
        "the sample site",
        [](const Site& site) {
            // These are the checked-in files of the sample site, configuration and species list
            // included, rather than those of set_up_site. The paths stay the same below the site,
            // and the directory must be there before its file is written.
            for (const char* f : {"MODELING.PRM", "PLTNAMES.LIS", "runs/ABC123.PKD"}) {
                if (std::string(f).rfind("runs/", 0) == 0) site.mkdir("runs");
                site.write(f, source_file(std::string("examples/site/") + f));
            }
        },
        {"ABC123", "MODA", "MODB"});
    for (const ExplainCase& c : explain_cases())
        expect_json_agrees(
            c.name, [&](const Site& site) { set_up_site(site, c); }, c.args);
}

// JSON text is Unicode, while names in a run are plain bytes. Each byte becomes the code point of
// the same number, and reading the document back must give that byte again.
TEST(PkdtoolExplain, JsonTextsAreBytesAsCodePoints) {
    // A species name with a byte beyond ASCII: one code point in an ASCII document.
    ExplainCase c = explain_cases().front();
    c.species = "O3\nNO\xE9\n";
    Site site;
    set_up_site(site, c);
    const RunResult j = pkdtool(site, {"explain", "--json", "ABC123"});
    // Byte 0xE9 becomes the code point U+00E9, written as an escape. Were the bytes taken for
    // UTF-8, this one alone would be no valid text.
    EXPECT_NE(j.out.find("\"name\": \"NO\\u00e9\""), std::string::npos) << j.out;
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(j.out, error);
    ASSERT_TRUE(doc) << error;
    std::set<std::string> facts;
    flatten(*doc, "", facts);
    // Read back, the name is the single byte again. No channel of the sample has that name, so the
    // species has no block and no best channel.
    EXPECT_TRUE(facts.count("species/NO\xE9/block=false")) << j.out;
    EXPECT_TRUE(facts.count("species/NO\xE9/sides/1/best=null")) << j.out;
}

TEST(PkdtoolExplain, JsonOfAPlotFileThatCannotBeCreated) {
    Site site;
    site.write("RUN", pelk::write_pkd(sample::abc123()));
    site.write("PLTNAMES.LIS", "O3\n");
    const RunResult j = pkdtool(site, {"explain", "--json", "'RUN 12'"});
    // explain runs before vaduvav in this one site, and the two must agree on the status.
    EXPECT_EQ(j.status, site.run({"'RUN 12'"}).status);
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(j.out, error);
    ASSERT_TRUE(doc) << error;
    std::set<std::string> facts;
    flatten(*doc, "", facts);
    // The species still has its block, because channels are chosen before the file is created.
    // What is missing is the file: plot_file is an object with written false and a reason, and not
    // the null of a run that ended earlier.
    for (const char* fact :
         {"plot_file/name=RUN 12.SPL", "plot_file/written=false",
          "plot_file/cannot_create=invalid file name", "plot_file/species_blocks=null",
          "species/O3/block=true", "ended_in=plot_file", "status=4"})
        EXPECT_TRUE(facts.count(fact)) << "missing: " << fact << "\nin:\n" << j.out;
}

// What dump, explain and check print for people is UTF-8: a channel and species named with
// the byte 0xE0 read as code page 437 (alpha) unless --encoding names another.
TEST(PkdtoolText, ByteE0IsReadInTheNamedCodePage) {
    pelk::RunDescription d = small_run();
    // The hex escape ends before the O, which is no hex digit. A name going on with a letter from
    // A to F would be swallowed into the escape.
    d.channels[0].CHNAME = "\xE0O3";
    d.channels[0].CHSIDE = 2;  // beyond NSIDE: check --deep names the channel
    Site site;
    set_up_site(
        site, {.name = "0xE0", .args = {"RUN1"}, .run = pelk::write_pkd(d), .species = "\xE0O3\n"});
    struct Case {
        std::vector<std::string> args;
        std::string name;  // the channel's name as printed
    };
    // The one byte 0xE0 is the Greek alpha in code page 437 and the letter a with a grave accent
    // in Latin-1. In UTF-8 each of them takes two bytes, which matters for the width of columns.
    const std::string alpha = "\u03B1O3", a_grave = "\u00E0O3";
    // Each command runs with and without the option, and the option is spelled both with a blank
    // and with an equals sign. cp1252 and latin1 have the same letter at 0xE0, so both give the
    // same name.
    const std::vector<Case> cases = {
        {{"dump", "runs/RUN1.PKD"}, alpha},
        {{"dump", "--encoding", "cp437", "runs/RUN1.PKD"}, alpha},
        {{"dump", "--encoding=latin1", "runs/RUN1.PKD"}, a_grave},
        {{"explain", "RUN1"}, alpha},
        {{"explain", "--encoding", "cp1252", "RUN1"}, a_grave},
        {{"check", "--deep", "runs/RUN1.PKD"}, alpha},
        {{"check", "--deep", "--encoding", "latin1", "runs/RUN1.PKD"}, a_grave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = pkdtool(site, c.args);
        // In dump the name of three characters is followed by five blanks to fill its eight
        // columns. Padding by bytes would give one blank less, because the first letter takes two
        // bytes in UTF-8.
        std::string line;
        if (c.args[0] == "dump")
            // The name column keeps its width in characters.
            line = "      1 '" + c.name + "     '    2    1";
        else if (c.args[0] == "explain")
            line = "species " + c.name + "\n";
        else
            line = "warning: channel '" + c.name + "': CHSIDE 2 is beyond NSIDE (1)";
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        // The raw byte must not get through. Neither letter has 0xE0 among its UTF-8 bytes, so
        // finding it would mean that a name was printed without being converted.
        EXPECT_EQ(r.out.find('\xE0'), std::string::npos) << r.out;
    }
}

}  // namespace
