// End-to-end tests of pkdtool dump: each run as a process on files made with the writer,
// in a fresh site directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/pkdtool_runs.h"
#include "tests/support/site.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using pelk::RecordKind;
using testing_support::as_string;
using testing_support::pkdtool;
using testing_support::round_trip_runs;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::source_file;

// ---- dump --------------------------------------------------------------------------------

TEST(PkdtoolDump, SampleRunMatchesExpectedText) {
    Site site;
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", source_file("examples/site/runs/ABC123.PKD"));
    RunResult r = pkdtool(site, {"dump", "runs/ABC123.PKD"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, blanks and line ends included, so a change to the layout of
    // dump needs a change to ABC123.dump with it.
    EXPECT_EQ(r.out, source_file("tests/data/ABC123.dump"));
    // The reader's own message about the channel without units code.
    EXPECT_EQ(r.err, "pkdtool: runs/ABC123.PKD: PROPENE , UNITS SET TO BLANK\n");
}

TEST(PkdtoolDump, ReaderEndingsAreStatusTwoWithTheReaderMessage) {
    Site site;
    pelk::RunDescription d = sample::abc123();
    // Only the count is raised, to one above the 80 named in the warning; the channels described
    // stay those of the sample.
    d.NCHAN = 81;
    site.write("WIDE.PKD", pelk::write_pkd(d));
    std::vector<pelk::Record> recs = pelk::build_records(sample::abc123());
    // The data is cut before assemble puts the file together, so only the content of this one
    // record is short. The 2 asked for here is the number that ends the reader's message checked
    // below.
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
    // With --json a read that fails leaves standard output empty, so a make fed from it gets no
    // half description.
    EXPECT_EQ(shortr.out, "");
    EXPECT_NE(shortr.err.find("pkdtool: SHORT.PKD: ERROR READING CHAN INFO       2\n"),
              std::string::npos);
    EXPECT_NE(shortr.err.find("pkdtool: SHORT.PKD: ZOVIVOV ABORTED\n"), std::string::npos);
}

TEST(PkdtoolDump, SampleDescriptionIsTheDumpAndMakesTheCheckedInFile) {
    Site site;
    const std::string pkd = source_file("examples/site/runs/ABC123.PKD");
    ASSERT_FALSE(pkd.empty());
    site.write("ABC123.PKD", pkd);
    RunResult dump = pkdtool(site, {"dump", "--json", "ABC123.PKD"});
    EXPECT_EQ(dump.status, 0);
    // The two checked-in files are held to each other in both directions: dump of the run data
    // file must give this description, and make of the description must give the run data file
    // back byte for byte. A change to either file needs the other changed with it.
    EXPECT_EQ(dump.out, source_file("examples/sample_run.json"));
    site.write("sample_run.json", source_file("examples/sample_run.json"));
    RunResult make = pkdtool(site, {"make", "sample_run.json", "OUT.PKD"});
    EXPECT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(site.read("OUT.PKD"), pkd);
    // The description's framing unless --framing says otherwise.
    EXPECT_EQ(pkdtool(site, {"make", "sample_run.json", "M.PKD", "--framing", "marked"}).status, 0);
    // The expected bytes come from the writer and sample::abc123(), not from a checked-in file, so
    // sample_run.json and that function have to describe the same run.
    EXPECT_EQ(site.read("M.PKD"),
              as_string(pelk::write_pkd(sample::abc123(), {.framing = Framing::Marked})));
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
            ASSERT_EQ(dump.status, 0) << dump.err;
            // A note would say that make cannot give the file back, which is just what the next
            // step goes on to do.
            EXPECT_EQ(dump.err.find("note:"), std::string::npos) << dump.err;
            // The two dashes make it read the description from standard input, here the output of
            // dump, and write the file to standard output.
            RunResult make = pkdtool(site, {"make", "-", "-"}, &dump.out);
            ASSERT_EQ(make.status, 0) << make.err;
            EXPECT_TRUE(make.out == as_string(original));
            // The other framing from the same description: the same records.
            const Framing other = framing == Framing::Marked ? Framing::Counted : Framing::Marked;
            // The description carries the framing of the file it came from, so the option has to
            // win over it: a counted original is asked for as marked here, and a marked one as
            // counted.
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
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("pkdtool: WIDE.PKD: note: make will not give this file back"),
              std::string::npos);
    // The header size is lost on the way: the result equals the sample written with the default
    // options, not the file that was dumped.
    RunResult made = pkdtool(site, {"make", "-", "-"}, &r.out);
    EXPECT_TRUE(made.out == as_string(pelk::write_pkd(sample::abc123())));
}

}  // namespace
