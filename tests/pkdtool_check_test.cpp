// End-to-end tests of pkdtool check: each run as a process on files made with the writer,
// in a fresh site directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "fixtures/RunFixtures.h"
#include "tests/support/pkdtool_runs.h"
#include "tests/support/site.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using pelk::RecordKind;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::small_run;
using testing_support::source_file;

// ---- check -------------------------------------------------------------------------------

// Records of a run, their offsets in the assembled file, and the file.
struct Layout {
    // Records are the source that lay_out encodes from; editing their data changes nothing in
    // offsets or file until the layout is built again.
    std::vector<pelk::Record> records;
    std::vector<std::size_t> offsets;  // of record i + 1
    // Some damage edits these bytes directly, and offsets then still describes the undamaged file,
    // which is what the expected messages need.
    Bytes file;
};
// Frames the records as they stand, data of a wrong length included, so a test can break a
// record's content and still get framing that agrees with it. The size of the file before each
// append is that record's offset.
Layout lay_out(std::vector<pelk::Record> records, Framing framing = Framing::Counted) {
    Layout l;
    l.records = std::move(records);
    // The framing's enumerator value is itself the signature byte, so record 1 starts at offset 1.
    l.file = {static_cast<uint8_t>(framing)};
    for (const pelk::Record& r : l.records) {
        l.offsets.push_back(l.file.size());
        pelk::put_raw(l.file, pelk::encode_record(framing, r.data));
    }
    return l;
}
// Gives the record's 1-based number in the file, as check prints it. Its own offset is therefore
// offsets[n - 1], and offsets[n] is the start of the record after it.
std::size_t number_of(const Layout& l, RecordKind kind, int index) {
    for (std::size_t i = 0; i < l.records.size(); ++i)
        if (l.records[i].kind == kind && l.records[i].index == index) return i + 1;
    // Zero means no such record. The callers subtract 1 from the result to index offsets, so they
    // must ask for a record the layout holds.
    return 0;
}
// Builds the "record N (name) at offset X: " prefix of a message from the layout's present
// offsets. After a change to a record's length it must be called once the layout has been rebuilt,
// or the later offsets would be stale.
std::string at(const Layout& l, RecordKind kind, int index, const std::string& name) {
    std::size_t n = number_of(l, kind, index);
    return "record " + std::to_string(n) + " (" + name + ") at offset " +
           std::to_string(l.offsets[n - 1]) + ": ";
}

TEST(PkdtoolCheck, CleanFilesInBothFramings) {
    Site site;
    for (Framing f : {Framing::Counted, Framing::Marked}) {
        // The same run goes through both framings and must give the same report, so the record
        // count does not depend on how the records are framed.
        site.write("RUN.PKD", pelk::write_pkd(small_run(), {.framing = f}));
        RunResult r = pkdtool(site, {"check", "RUN.PKD"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "RUN.PKD: ok (12 records)\n1 file, 0 with problems\n");
    }
    site.write("SAMPLE.PKD", source_file("examples/site/runs/ABC123.PKD"));
    EXPECT_EQ(pkdtool(site, {"check", "SAMPLE.PKD"}).status, 0);
}

TEST(PkdtoolCheck, DamagedFilesNameTheRecordAndOffset) {
    using K = RecordKind;
    struct Case {
        const char* name;
        // Changes the layout in place and returns what check must say about it. It has to run
        // before the file is written, and the offsets in its messages are taken after the change.
        std::function<std::vector<std::string>(Layout&)> damage;  // returns the expected lines
    };
    // Encodes the edited records again so that framing and offsets match their new lengths. A case
    // that damages l.file itself must not call this, because it would replace the damaged bytes
    // with sound ones.
    const auto rebuild = [](Layout& l, Framing f = Framing::Counted) { l = lay_out(l.records, f); };
    const std::vector<Case> cases = {
        {"short channel record",
         [&](Layout& l) {
             // Since the record is framed again at its new length, the frame agrees with the 40
             // bytes, and the one thing wrong is that the fields need 62.
             pelk::find_record(l.records, K::Channel, 2)->data.resize(40);
             rebuild(l);
             return std::vector<std::string>{at(l, K::Channel, 2, "channel record 2") +
                                             "short record: 40 data bytes, its fields take 62"};
         }},
        {"long header, marked",
         [&](Layout& l) {
             // The data ends up 10 bytes longer than the 150 its fields take, the added bytes
             // being filled with 0xFE. This is the case that runs the damage checks on marked
             // framing.
             pelk::find_record(l.records, K::Header, 1)->data.resize(160, 0xFE);
             rebuild(l, Framing::Marked);
             return std::vector<std::string>{at(l, K::Header, 1, "header record") +
                                             "long record: 160 data bytes, its fields take 150"};
         }},
        {"trailer disagrees",
         [&](Layout& l) {
             // n is 1-based, so offsets[n] is where the next record starts and the byte before it
             // is the last one of this record. That needs a record to follow the TIMESET record.
             std::size_t n = number_of(l, K::TimeSet, 1);
             // Flipping a bit with XOR changes the byte whatever its value, while a fixed value
             // might happen to equal the right one. The expected text stops at "counted trailer "
             // and leaves the numbers open.
             l.file[l.offsets[n] - 1] ^= 0x10;  // last trailer byte of the TIMESET record
             return std::vector<std::string>{at(l, K::TimeSet, 1, "TIMESET record 1") +
                                             "counted trailer "};
         }},
        {"flag point outside its channel",
         [&](Layout& l) {
             pelk::Record* f = pelk::find_record(l.records, K::Flags, 2);
             // The record keeps its length and framing, so the error shows only when the point
             // number is held against the channel's own count of points.
             f->data[4] = 4;  // the second pair names point 4 of 3
             rebuild(l);
             return std::vector<std::string>{
                 at(l, K::Flags, 2, "flag record of channel 2") +
                 "flag pair 2 names point 4, outside the channel's 1 to 3"};
         }},
        {"time set number out of range, and a comment too long",
         [&](Layout& l) {
             pelk::find_record(l.records, K::Channel, 3)->data[6] = 2;  // CHTSET 2 of 1
             // One byte causes two problems. The length 81 is over the limit of 80, and it also
             // sets the size the record should have: 81 bytes of text and 3 others make 84, while
             // the record still holds 6.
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
             pelk::Record* h = pelk::find_record(l.records, K::Header, 1);
             // A count in the header also decides which records must follow. With 41 time sets
             // promised, the file runs out of records, hence the second expected line.
             h->data[132] = 41;                                            // NTSET
             pelk::find_record(l.records, K::Channel, 1)->data[10] = 101;  // CHNFLG
             rebuild(l);
             return std::vector<std::string>{
                 at(l, K::Header, 1, "header record") + "NTSET 41 is beyond the limit of 40",
                 "end of file: the header promises this record"};
         }},
        {"parameter record for a channel that does not exist",
         [&](Layout& l) {
             pelk::RunDescription d = small_run();
             // The parameter records are replaced in the run description, so the whole record list
             // is built anew. The bad one is found as parameter record 2, its place among them,
             // though the channel it names is 4.
             d.aux2 = {{1, {}, {}}, {4, {}, {{1, 1, pelk::val4(1u)}}}};
             l.records = pelk::build_records(d);
             rebuild(l);
             return std::vector<std::string>{at(l, K::Aux2, 2, "parameter record 2") +
                                             "channel number 4 is outside 1 to NCHAN (3)"};
         }},
        {"file cut inside a channel record",
         [&](Layout& l) {
             std::size_t n = number_of(l, K::Channel, 3);
             // Keeps the first 20 bytes of the record, counted from its offset. Nothing before the
             // cut moves, so the offsets still hold.
             l.file.resize(l.offsets[n - 1] + 20);
             return std::vector<std::string>{
                 at(l, K::Channel, 3, "channel record 3") +
                 "end of file inside the record (20 bytes of it in the file)"};
         }},
        {"instrument record missing",
         [&](Layout& l) {
             std::size_t n = number_of(l, K::Instrument, 1);
             // Cuts exactly where the record would begin, so no byte of it is left, unlike the cut
             // inside a record above. The new file size is then the offset at which the record is
             // reported missing.
             l.file.resize(l.offsets[n - 1]);
             return std::vector<std::string>{
                 "record " + std::to_string(n) + " (instrument record 1) at offset " +
                 std::to_string(l.file.size()) + ": end of file: the header promises this record"};
         }},
        {"bad signature",
         [&](Layout& l) {
             // The signature is reported as record 0 at offset 0, which is why the real records
             // count from 1.
             l.file[0] = 0x41;
             return std::vector<std::string>{
                 "record 0 (signature) at offset 0: bad signature byte 0x41 (0xFC marked or 0xFD "
                 "counted expected)"};
         }},
    };
    Site site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh layout, because its damage alters the one it is given.
        Layout l = lay_out(pelk::build_records(small_run()));
        const std::vector<std::string> expected = c.damage(l);
        site.write("BAD.PKD", l.file);
        RunResult r = pkdtool(site, {"check", "BAD.PKD"});
        EXPECT_EQ(r.status, 2);
        // Messages are looked for anywhere in the output. One that starts with "end of file: " has
        // no record prefix to match on, so it is searched for without the file name in front.
        for (const std::string& e : expected)
            EXPECT_NE(r.out.find(e.rfind("end of file: ", 0) == 0 ? e : "BAD.PKD: " + e),
                      std::string::npos)
                << "missing: " << e << "\nin:\n"
                << r.out;
        // One line per problem, the file's count and the summary of all files.
        const auto lines = std::count(r.out.begin(), r.out.end(), '\n');
        // This is a lower bound, since one damage may lead to further problems that the case does
        // not list.
        EXPECT_GE(lines, static_cast<long>(expected.size()) + 2) << r.out;
        // Two lines are summaries, so the rest are problems: 4 lines must give "BAD.PKD: 2
        // problem". The leading newline makes this line follow at least one other, and leaving off
        // the plural lets the text match one or several.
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
        // The two edits go to separate copies of small_run, so the broken run does not build on
        // the clean one.
        std::function<void(pelk::RunDescription&)> clean, broken;
        K kind;
        int index;
        const char* kind_name;
        const char* warning;
    };
    // For checks that small_run passes as it is.
    const auto nothing = [](pelk::RunDescription&) {};
    // Clock values read as day, hour and minute: 10850 is day 1 08:50. The clean edits sit on the
    // edge where they can, such as minute 59 or 23:59. A broken edit must cause its own warning
    // and no other, because the output is compared whole; 12400 still lies after the 09:00 before
    // it, so the clock does not also run backwards.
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
             // Three values exactly fill the three points of time set 1, and a fourth is the first
             // without a time.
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
        // The broken run is assembled through lay_out because the expected line needs the record's
        // number and offset.
        const Layout l = lay_out(pelk::build_records(broken));
        site.write("BROKEN.PKD", l.file);
        const RunResult ok = pkdtool(site, {"check", "--deep", "--strict", "CLEAN.PKD"});
        EXPECT_EQ(ok.status, 0) << ok.out;
        EXPECT_EQ(ok.out.find("warning:"), std::string::npos) << ok.out;
        EXPECT_TRUE(ok.out.ends_with("1 file, 0 with problems, 0 warnings\n")) << ok.out;
        const std::string line =
            "BROKEN.PKD: " + at(l, c.kind, c.index, c.kind_name) + "warning: " + c.warning + "\n";
        // A warning leaves the file "ok" and outside the count of problems; it is added up
        // separately.
        const std::string summary = "BROKEN.PKD: ok (" + std::to_string(l.records.size()) +
                                    " records), 1 warning\n1 file, 0 with problems, 1 warning\n";
        const RunResult deep = pkdtool(site, {"check", "--deep", "BROKEN.PKD"});
        // Comparing the whole output proves there is exactly one warning and that it comes before
        // the summary.
        EXPECT_EQ(deep.out, line + summary);
        EXPECT_EQ(deep.status, 0);
        // The same file gives status 0 without --strict and 2 with it.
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
    // The files share the same sound bytes, so C.txt can be left out for its name alone, while
    // a.pkd shows that the case of the extension does not matter.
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
    // Name order puts capitals first, so B.PKD comes before a.pkd. The last case shows that
    // arguments keep the order given: arch/sub comes before arch/B.PKD though sorting would turn
    // them round.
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

TEST(PkdtoolCheck, SurveysAnArchiveFileByFile) {
    using K = RecordKind;
    Site site;
    site.mkdir("arch");
    site.mkdir("arch/SUB");
    const Layout counted = lay_out(pelk::build_records(small_run()));
    const Layout marked = lay_out(pelk::build_records(small_run()), Framing::Marked);
    // The copy keeps the records and offsets of the whole file, so at() can still place the record
    // that is cut.
    Layout cut = counted;
    cut.file.resize(cut.offsets[number_of(cut, K::Channel, 3) - 1] + 20);
    Bytes bad_signature = counted.file;
    bad_signature[0] = 0x41;
    site.write("arch/CUT.PKD", cut.file);
    site.write("arch/EMPTY.PKD", std::string());
    site.write("arch/GOOD1.PKD", counted.file);
    site.write("arch/GOOD2.PKD", marked.file);
    site.write("arch/SIG.PKD", bad_signature);

    // One count serves both sound files, as the framing does not change the number of records.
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
    // Decides which names count as good; other names add to the number with problems, including
    // the directory without runs and NONE.PKD, which is never created.
    const std::set<std::string> sound = {"GOOD1.PKD", "GOOD2.PKD"};
    struct Case {
        std::vector<std::string> files;  // in the order given, as a shell glob sorts them
        bool quiet;
    };
    // A name may be given twice: in the last case GOOD1.PKD counts as two of the 3 files, with 1
    // problem.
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
            bad += ok ? 0 : 1;
            // With --quiet the ok lines go, but problem lines and the final summary stay.
            if (!ok || !c.quiet) out += lines.at(f);
            // What cannot be read as a run file at all is reported on both streams, with the
            // program's name in front on the error stream. Damaged files appear on standard output
            // alone.
            if (f == "SUB" || f == "NONE.PKD") err += "pkdtool: " + lines.at(f);
        }
        // The plural is fixed here, so a case must list at least two files.
        out +=
            std::to_string(c.files.size()) + " files, " + std::to_string(bad) + " with problems\n";
        SCOPED_TRACE(testing::PrintToString(args));
        RunResult r = pkdtool(site, args);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
        // One bad file among several is enough for status 2.
        EXPECT_EQ(r.status, bad == 0 ? 0 : 2);
    }
}

}  // namespace
