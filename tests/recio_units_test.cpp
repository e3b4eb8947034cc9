// Tests of the unit table: open and close with their keywords, file names, scratch files,
// device names, and the endings of the program (exit code, stop text, failure report).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "recio/Item.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Replace.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "tests/support/recio_fixture.h"

namespace {

using recio::CONSOLE;
using testing_support::ending_code;
using Strings = std::vector<std::string>;

class Units : public testing_support::RecioDir {
protected:
    void TearDown() override {
        recio::sys::arm(0, 0);
        recio::sys::refuse_unnamed(false);
        recio::sys::refuse_link(false);
        RecioDir::TearDown();
    }
    // Writes one (A) record to a unit opened with keys and closes it; returns the open status.
    static int16_t open_write_close(int16_t unit, const recio::OpenSpec& keys, const char* text) {
        int16_t st = recio::open(unit, keys);
        if (st != 0) return st;
        EXPECT_EQ(recio::write(unit, "(A)", text), 0);
        EXPECT_EQ(recio::close(unit), 0);
        return 0;
    }
    // The first record of a file opened with keys, as 20 characters.
    static std::string first_line(const recio::OpenSpec& keys) {
        EXPECT_EQ(recio::open(9, keys), 0);
        recio::Text<20> t;
        EXPECT_EQ(recio::read(9, "(A)", t), 0);
        EXPECT_EQ(recio::close(9), 0);
        return std::string(t.view().substr(0, static_cast<std::size_t>(t.trimmed_length())));
    }
};

// The tests of opening, replacing, scratch files and directories run twice: on disk, and on
// the memory file system the fuzz targets run on, which must behave the same.
enum class Files { Disk, Memory };

class UnitFiles : public Units, public testing::WithParamInterface<Files> {
protected:
    void SetUp() override {
        Units::SetUp();
        if (GetParam() == Files::Memory) recio::sys::use_memory_fs(true);
    }
};

INSTANTIATE_TEST_SUITE_P(On, UnitFiles, testing::Values(Files::Disk, Files::Memory),
                         [](const testing::TestParamInfo<Files>& i) {
                             return i.param == Files::Disk ? "Disk" : "Memory";
                         });

// ---------------------------------------------------------------- statuses

TEST_P(UnitFiles, OldFileMissingFailsAndCreatesNothing) {
    int16_t st = recio::open(9, {.file = "MISSING.DAT", .status = "OLD"});
    EXPECT_GT(st, 0);
    EXPECT_FALSE(recio::is_connected(9));
    EXPECT_EQ(list(), Strings{});
    st = recio::open(
        2, {.file = "MISSING.DAT", .status = "OLD", .form = "UNFORMATTED", .action = "READ"});
    EXPECT_GT(st, 0);
    EXPECT_FALSE(recio::is_connected(2));
}

TEST_P(UnitFiles, UnknownCreatesAnEmptyFileAndDefaultIsUnknown) {
    ASSERT_EQ(recio::open(9, {.file = "MODELING.PRM", .status = "UNKNOWN"}), 0);
    EXPECT_TRUE(recio::is_connected(9));
    EXPECT_EQ(recio::unit_name(9), "MODELING.PRM");
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_FALSE(recio::is_connected(9));
    EXPECT_EQ(list(), Strings{"MODELING.PRM"});
    EXPECT_EQ(read_file("MODELING.PRM"), "");
    ASSERT_EQ(recio::open(9, {.file = "NEW.TXT"}), 0);
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_TRUE(exists("NEW.TXT"));
}

TEST_P(UnitFiles, RewritingALongerFileLeavesNoTrace) {
    write_file("123A.SPL", std::string(5000, 'o') + "\r\nold tail\r\n");
    ASSERT_EQ(open_write_close(1, {.file = "123A.SPL", .status = "UNKNOWN"}, "new"), 0);
    EXPECT_EQ(read_file("123A.SPL"), "new\r\n");
}

TEST_P(UnitFiles, FirstWriteAfterAReadCutsTheFileThere) {
    write_file("F.TXT", "L1\r\nL2\r\nL3\r\n");
    ASSERT_EQ(recio::open(9, {.file = "F.TXT"}), 0);
    recio::Text<4> t;
    EXPECT_EQ(recio::read(9, "(A)", t), 0);
    EXPECT_EQ(t, recio::Text<4>("L1"));
    EXPECT_EQ(recio::write(9, "(A)", "NW"), 0);
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_EQ(read_file("F.TXT"), "L1\r\nNW\r\n");
}

TEST_P(UnitFiles, OpeningAndReadingWithoutWritingKeepsTheFile) {
    write_file("MODELING.PRM", "PKD=RUNS\\\r\nPLTNAMES=X.LIS\r\n");
    ASSERT_EQ(recio::open(9, {.file = "MODELING.PRM", .status = "UNKNOWN"}), 0);
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_EQ(read_file("MODELING.PRM"), "PKD=RUNS\\\r\nPLTNAMES=X.LIS\r\n");
    ASSERT_EQ(recio::open(9, {.file = "MODELING.PRM", .status = "UNKNOWN"}), 0);
    recio::Text<80> line;
    EXPECT_EQ(recio::read(9, "(A)", line), 0);
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_EQ(read_file("MODELING.PRM"), "PKD=RUNS\\\r\nPLTNAMES=X.LIS\r\n");
}

TEST_P(UnitFiles, ClosedFilesAreKept) {
    ASSERT_EQ(open_write_close(1, {.file = "KEEP.TXT"}, "x"), 0);
    EXPECT_EQ(read_file("KEEP.TXT"), "x\r\n");
}

TEST_P(UnitFiles, ActionReadRefusesWrites) {
    write_file("R.TXT", "keep\r\n");
    ASSERT_EQ(recio::open(9, {.file = "R.TXT", .status = "OLD", .action = "READ"}), 0);
    EXPECT_GT(recio::write(9, "(A)", "x"), 0);
    EXPECT_GT(recio::print(9, "x"), 0);
    recio::close(9);
    EXPECT_EQ(read_file("R.TXT"), "keep\r\n");
}

TEST_P(UnitFiles, ReadOnlyFileFallsBackToReading) {
    if (geteuid() == 0 && GetParam() == Files::Disk)
        GTEST_SKIP() << "permissions do not bind the superuser";
    write_file("RO.TXT", "line\r\n");
    set_mode("RO.TXT", 0444);
    ASSERT_EQ(recio::open(9, {.file = "RO.TXT"}), 0);
    recio::Text<8> t;
    EXPECT_EQ(recio::read(9, "(A)", t), 0);
    EXPECT_EQ(t, recio::Text<8>("line"));
    EXPECT_GT(recio::write(9, "(A)", "x"), 0);
    recio::close(9);
    EXPECT_EQ(read_file("RO.TXT"), "line\r\n");
}

TEST_P(UnitFiles, KeywordValuesIgnoreCaseAndTrailingBlanks) {
    EXPECT_GT(recio::open(9, {.file = "A.TXT", .status = "old  "}), 0);  // OLD: not created
    EXPECT_FALSE(exists("A.TXT"));
    ASSERT_EQ(recio::open(9, {.file = "A.TXT", .status = "Unknown   "}), 0);
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_TRUE(exists("A.TXT"));
    ASSERT_EQ(recio::open(9, {.file = "A.TXT", .status = "Old", .action = "read "}), 0);
    EXPECT_GT(recio::write(9, "(A)", "x"), 0);  // READ took effect
    EXPECT_EQ(recio::close(9), 0);
    ASSERT_EQ(recio::open(10, {.status = "scratch "}), 0);
    EXPECT_EQ(recio::unit_name(10), "1&&&&&&.tmp");
    EXPECT_EQ(recio::close(10), 0);
    write_file("U.PKD", std::string("\xFC\x01\x00\xFE", 4));
    ASSERT_EQ(recio::open(
                  2, {.file = "U.PKD", .status = "OLD", .form = "unformatted  ", .action = "Read"}),
              0);
    int16_t v = 0;
    EXPECT_EQ(recio::read_record(2, v), 0);  // an unformatted unit
    EXPECT_EQ(v, 1);
    EXPECT_EQ(recio::close(2), 0);
}

// ---------------------------------------------------------------- scratch files

// A scratch file takes its name from the counter and leaves the directory as soon as it is
// created; it stays open for writing and reading back.
TEST_P(UnitFiles, ScratchNamesComeFromTheCounterAndLeaveNoFile) {
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(recio::unit_name(10), "1&&&&&&.tmp");
    EXPECT_EQ(list(), Strings{});
    EXPECT_EQ(recio::write(10, "(A)", "copy"), 0);
    ASSERT_EQ(recio::open(11, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(recio::unit_name(11), "2&&&&&&.tmp");
    EXPECT_EQ(list(), Strings{});
    EXPECT_EQ(recio::flush(10), 0);
    EXPECT_EQ(recio::close(10), 0);
    EXPECT_EQ(recio::close(11), 0);
    EXPECT_EQ(list(), Strings{});
    // The counter lives for the whole run: the next scratch file is number 3.
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(recio::unit_name(10), "3&&&&&&.tmp");
    EXPECT_EQ(recio::close(10), 0);
}

// The scratch file's name found already gone when it is removed, right after its creation
// (another process removed it), is no failure: the file has left the directory, which is all
// the removal is for. Each call of the open is made to fail with ENOENT in turn; the one that
// is the removal leaves the open a success (and, as the removal did not run, the name).
TEST_P(UnitFiles, AScratchNameAlreadyGoneWhenRemovedIsNoFailure) {
    recio::sys::refuse_unnamed(true);  // only a file made by its name is removed
    recio::sys::arm(0, 0);
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    const uint64_t n = recio::sys::calls();
    ASSERT_EQ(recio::close(10), 0);
    int removals = 0;
    for (uint64_t k = 1; k <= n; ++k) {
        recio::sys::arm(k, ENOENT);
        const int16_t st = recio::open(10, {.status = "SCRATCH"});
        recio::sys::arm(0, 0);
        const Strings left = list();
        if (st == 0) {
            EXPECT_EQ(recio::close(10), 0);
            if (!left.empty()) {
                ++removals;
                for (const std::string& f : left) remove(f);
            }
        } else {
            EXPECT_EQ(left, Strings{}) << "call " << k;
        }
    }
    EXPECT_EQ(removals, 1);
}

TEST_P(UnitFiles, ExistingScratchNamesAndLinksAreSkippedUntouched) {
    write_file("1&&&&&&.tmp", "keep");
    make_link("target.txt", "2&&&&&&.tmp");  // a dangling link is not followed
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(recio::unit_name(10), "3&&&&&&.tmp");
    EXPECT_EQ(recio::write(10, "(A)", "data"), 0);
    EXPECT_EQ(recio::close(10), 0);
    EXPECT_FALSE(exists("target.txt"));
    EXPECT_EQ(read_file("1&&&&&&.tmp"), "keep");
    EXPECT_EQ(list(), (Strings{"1&&&&&&.tmp", "2&&&&&&.tmp"}));
}

TEST_P(UnitFiles, ScratchCounterWrapsAfter99To0) {
    for (int k = 1; k <= 99; ++k) write_file(std::to_string(k) + "&&&&&&.tmp", "");
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(recio::unit_name(10), "0&&&&&&.tmp");
    EXPECT_FALSE(exists("0&&&&&&.tmp"));
    EXPECT_EQ(recio::close(10), 0);
    EXPECT_EQ(list().size(), 99u);
}

TEST_P(UnitFiles, AllHundredScratchNamesTakenFails) {
    for (int k = 0; k <= 99; ++k) write_file(std::to_string(k) + "&&&&&&.tmp", "x");
    EXPECT_GT(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_FALSE(recio::is_connected(10));
    EXPECT_EQ(list().size(), 100u);
}

TEST_F(Units, StandardInputIsPreconnectedForReading) {
    write_file("IN.TXT", "ab\ncd");
    const int fd = ::open("IN.TXT", O_RDONLY);
    ASSERT_GE(fd, 0);
    recio::set_input_fd(fd);
    recio::Text<4> line;
    EXPECT_EQ(recio::read(recio::STDIN_UNIT, "(A)", line), 0);
    EXPECT_EQ(line.view(), "ab  ");
    EXPECT_GT(recio::write(recio::STDIN_UNIT, "(A)", "x"), 0);  // read only
    EXPECT_EQ(recio::read(recio::STDIN_UNIT, "(A)", line), 0);
    EXPECT_EQ(line.view(), "cd  ");
    EXPECT_LT(recio::read(recio::STDIN_UNIT, "(A)", line), 0);
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_GE(::fcntl(fd, F_GETFD), 0);  // standard input stays open
    recio::set_input_fd(0);
    ::close(fd);
}

TEST_P(UnitFiles, ScratchFileThatCannotBeCreatedReportsWhy) {
    // Every name fails, the last one for want of space: that is the error, not "taken".
    recio::sys::arm(1, ENOSPC, 1000);
    int16_t st = recio::open(10, {.status = "SCRATCH"});
    recio::sys::arm(0, 0);
    EXPECT_EQ(st, recio::NO_SPACE);
    EXPECT_EQ(list(), Strings{});
    for (int k = 0; k <= 99; ++k) write_file(std::to_string(k) + "&&&&&&.tmp", "x");
    EXPECT_EQ(recio::open(10, {.status = "SCRATCH"}), recio::NO_SCRATCH_NAME);
}

TEST_P(UnitFiles, ScratchFileIsDeletedAtProgramEnd) {
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(ending_code([] { recio::exit_with_code(0); }), 0);
    EXPECT_EQ(list(), Strings{});
}

// ---------------------------------------------------------------- replaced files

// A replacing unit writes beside its file and puts the new file in place at close; until
// then, and for good when the program ends any other way, the old file stays as it was.
TEST_P(UnitFiles, ReplacedFileIsPutInPlaceOnlyByItsClose) {
    struct Case {
        const char* what;
        void (*end)();  // how the unit's life ends
        bool replaced;
    };
    const Case cases[] = {
        {"close", [] { EXPECT_EQ(recio::close(1), 0); }, true},
        {"normal end", [] { ending_code([] { recio::exit_with_code(0); }); }, true},
        {"chosen status", [] { ending_code([] { recio::exit_with_code(2); }); }, false},
        {"stop text", [] { ending_code([] { recio::stop_with_message("X"); }); }, false},
        {"failure report", [] { ending_code([] { recio::failure_report(recio::WRITE_ERROR); }); },
         false},
    };
    for (const Case& c : cases)
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", temporary file by its name" : ""));
            recio::reset();
            recio::sys::refuse_unnamed(named);
            write_file("P.SPL", "old\r\n");
            set_mode("P.SPL", 0640);
            ASSERT_EQ(recio::open(1, {.file = "P.SPL", .status = "UNKNOWN", .replace = true}), 0);
            EXPECT_EQ(recio::write(1, "(A)", "new"), 0);
            EXPECT_EQ(recio::flush(1), 0);
            EXPECT_EQ(read_file("P.SPL"), "old\r\n");
            // The old file, and the temporary one beside it where it cannot be made without a
            // name.
            EXPECT_EQ(list().size(), named ? 2u : 1u);
            c.end();
            EXPECT_EQ(list(), Strings{"P.SPL"});
            EXPECT_EQ(read_file("P.SPL"), c.replaced ? "new\r\n" : "old\r\n");
            EXPECT_EQ(mode_of("P.SPL"), 0640u);  // the replacement keeps the permissions
        }
}

// What the name leads to decides what is replaced: the file a link names (the link stays),
// or, for a link to nothing, the file it names, created.
TEST_P(UnitFiles, ReplacedFileBehindALink) {
    write_file("T.SPL", "old\r\n");
    make_link("T.SPL", "L.SPL");
    make_link("NEW.SPL", "D.SPL");  // dangling: the open creates its target
    for (const char* name : {"L.SPL", "D.SPL"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(recio::open(1, {.file = name, .status = "UNKNOWN", .replace = true}), 0);
        EXPECT_EQ(recio::write(1, "(A)", "new"), 0);
        EXPECT_EQ(recio::close(1), 0);
    }
    EXPECT_EQ(read_file("T.SPL"), "new\r\n");
    EXPECT_EQ(read_file("NEW.SPL"), "new\r\n");
    EXPECT_TRUE(is_link("L.SPL"));
    EXPECT_TRUE(is_link("D.SPL"));
    EXPECT_EQ(list(), (Strings{"D.SPL", "L.SPL", "NEW.SPL", "T.SPL"}));
}

// A link to no file yet is replaced like a file: the new file is made beside the link's
// target and put in its place at close, so a file that appears there meanwhile (after the
// check and the open) is replaced whole, never written over in place.
TEST_P(UnitFiles, ALinkTargetThatAppearsMeanwhileIsReplacedWhole) {
    make_dir("plots");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "temporary file by its name" : "temporary file without a name");
        recio::sys::refuse_unnamed(named);
        for (const std::string& f : list("plots")) remove("plots/" + f);
        if (exists("L.SPL")) remove("L.SPL");
        make_link("plots/T.SPL", "L.SPL");
        EXPECT_EQ(recio::product_status("L.SPL"), recio::OK);
        ASSERT_EQ(recio::open(1, {.file = "L.SPL", .status = "UNKNOWN", .replace = true}), 0);
        write_file("plots/T.SPL", std::string(100, 'o'));
        EXPECT_EQ(recio::write(1, "(A)", "new"), 0);
        EXPECT_EQ(recio::flush(1), 0);
        EXPECT_EQ(read_file("plots/T.SPL"), std::string(100, 'o'));
        // The temporary file, where it has a name, lies beside the target.
        EXPECT_EQ(list("plots").size(), named ? 2u : 1u);
        EXPECT_EQ(list(), (Strings{"L.SPL", "plots"}));
        EXPECT_EQ(recio::close(1), 0);
        EXPECT_EQ(read_file("plots/T.SPL"), "new\r\n");
        EXPECT_TRUE(is_link("L.SPL"));
        EXPECT_EQ(list("plots"), Strings{"T.SPL"});
    }
}

// A product is made under its name exactly as built: a file whose name differs only in
// letter case is no stand-in for it and keeps every byte, even one that may not be written.
TEST_P(UnitFiles, AProductKeepsItsNameAsBuilt) {
    write_file("abc123.spl", "other\r\n");
    set_mode("abc123.spl", 0444);
    EXPECT_EQ(recio::product_status("ABC123.SPL"), recio::OK);
    ASSERT_EQ(
        open_write_close(1, {.file = "ABC123.SPL", .status = "UNKNOWN", .replace = true}, "new"),
        0);
    EXPECT_EQ(list(), (Strings{"ABC123.SPL", "abc123.spl"}));
    EXPECT_EQ(read_file("ABC123.SPL"), "new\r\n");
    EXPECT_EQ(read_file("abc123.spl"), "other\r\n");
    // A file that is only read is still found in another letter case.
    remove("ABC123.SPL");
    EXPECT_EQ(first_line({.file = "ABC123.SPL", .status = "OLD", .action = "READ"}), "other");
}

// A FIFO or a device is written as it is.
TEST_F(Units, ReplacedFileOnADevice) {
    ASSERT_EQ(mkfifo("F.SPL", 0644), 0);
    const int reader = ::open("F.SPL", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(recio::open(1, {.file = "F.SPL", .status = "UNKNOWN", .replace = true}), 0);
    EXPECT_EQ(recio::write(1, "(A)", "new"), 0);
    EXPECT_EQ(recio::close(1), 0);
    char buf[16] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 5);
    ::close(reader);
    EXPECT_EQ(std::string(buf), "new\r\n");
    EXPECT_EQ(list(), Strings{"F.SPL"});
}

// A termination signal while the temporary file exists removes it; the process then ends
// by the signal.
TEST_F(Units, TerminationSignalRemovesTheTemporaryFile) {
    write_file("P.SPL", "old\r\n");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (recio::open(1, {.file = "P.SPL", .status = "UNKNOWN", .replace = true}) != 0) _exit(1);
        if (recio::write(1, "(A)", "new") != 0 || recio::flush(1) != 0) _exit(1);
        ::raise(SIGTERM);
        _exit(2);
    }
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(ws)) << ws;
    EXPECT_EQ(WTERMSIG(ws), SIGTERM);
    EXPECT_EQ(list(), Strings{"P.SPL"});
    EXPECT_EQ(read_file("P.SPL"), "old\r\n");
}

// The replacing file by itself, with its Nth system call failing for every N it makes, once
// and from then on, with EIO and ENOSPC: it either puts the whole new file in place (with the
// old file's mode, or the mode asked for less the umask) and says so, or fails and leaves
// the directory exactly as it was, no temporary file in it.
TEST_P(UnitFiles, ReplacingFileUnderEveryFailingCall) {
    struct Case {
        const char* what;
        const char* old;   // nullptr: no file of the name
        const char* link;  // the name is a link to the file
        mode_t mode;       // of the old file, or asked for a new one
    };
    const Case cases[] = {
        {"a new file", nullptr, nullptr, 0640},
        {"over an old file", "old bytes", nullptr, 0604},
        {"through a link to an old file", "old bytes", "L.OUT", 0600},
        {"through a link to no file yet", nullptr, "L.OUT", 0640},
    };
    struct Loop {
        int err;
        uint64_t times;
    };
    const Loop loops[] = {{EIO, 1}, {ENOSPC, 1}, {EIO, UINT64_MAX}, {ENOSPC, UINT64_MAX}};
    const std::string fresh(100000, 'n');
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The temporary file without a name, by its name, or without a name that the system
    // cannot link in (no /proc/self/fd), so that its bytes are copied into one by its name.
    enum class Made : uint8_t { Unnamed, Named, Unlinkable };
    for (const Case& c : cases)
        for (const Made made : {Made::Unnamed, Made::Named, Made::Unlinkable}) {
            const bool named = made == Made::Named;
            recio::sys::refuse_unnamed(named);
            recio::sys::refuse_link(made == Made::Unlinkable);
            for (const Loop& loop : loops) {
                int failed = 0;
                for (uint64_t n = 1;; ++n) {
                    SCOPED_TRACE(std::string(c.what) +
                                 (named                      ? ", by its name"
                                  : made == Made::Unlinkable ? ", copied to one by its name"
                                                             : "") +
                                 ", call " + std::to_string(n) +
                                 (loop.times == 1 ? " fails once" : " fails from then on") +
                                 " with errno " + std::to_string(loop.err));
                    for (const std::string& f : list()) remove(f);
                    if (c.old) {
                        write_file("F.OUT", c.old);
                        set_mode("F.OUT", c.mode);
                    }
                    if (c.link) make_link("F.OUT", c.link);
                    const Strings before = list();
                    const char* name = c.link ? c.link : "F.OUT";

                    recio::ReplacingFile file;
                    recio::sys::arm(n, loop.err, loop.times);
                    int e = file.begin(name, c.mode);
                    bool write_failed = false;
                    if (e == 0) {
                        EXPECT_EQ(file.how(), recio::Replacing::Whole);
                        // The temporary file, where it cannot be made without a name.
                        EXPECT_EQ(list().size(), before.size() + (named ? 1 : 0));
                        if (recio::sys::write(file.fd(), fresh.data(), fresh.size()) < 0) {
                            e = errno;
                            write_failed = true;
                            file.discard();
                        } else {
                            e = file.commit();
                        }
                    }
                    const uint64_t calls = recio::sys::calls();
                    recio::sys::arm(0, 0);

                    EXPECT_FALSE(file.pending());
                    if (e == 0) {
                        EXPECT_EQ(file.failed(), recio::ReplaceStep::None);
                        Strings after = before;
                        if (!c.old) after.insert(after.begin(), "F.OUT");
                        EXPECT_EQ(list(), after);
                        EXPECT_EQ(read_file("F.OUT"), fresh);
                        EXPECT_EQ(mode_of("F.OUT"), c.old ? c.mode : c.mode & ~mask);
                    } else {
                        ++failed;
                        EXPECT_EQ(e, loop.err);
                        // The step that failed is told, unless it was the write of the bytes.
                        EXPECT_EQ(file.failed() == recio::ReplaceStep::None, write_failed);
                        EXPECT_EQ(list(), before);
                        if (c.old) {
                            EXPECT_EQ(read_file("F.OUT"), c.old);
                        }
                    }
                    if (calls < n) {
                        EXPECT_EQ(e, 0);
                        break;
                    }
                    ASSERT_LT(n, 100u) << "the replacement never ends";
                }
                // Every call the replacement makes can fail it.
                EXPECT_GE(failed, c.old ? 7 : 5);
            }
        }
}

// ---------------------------------------------------------------- names

TEST_P(UnitFiles, FiftyOneCharactersOpenFiftyTwoFail) {
    std::string n51 = std::string(47, 'A') + ".SPL";
    std::string n52 = std::string(48, 'B') + ".SPL";
    ASSERT_EQ(recio::open(1, {.file = n51, .status = "UNKNOWN"}), 0);
    EXPECT_EQ(recio::close(1), 0);
    EXPECT_TRUE(exists(n51));
    EXPECT_GT(recio::open(1, {.file = n52, .status = "UNKNOWN"}), 0);
    EXPECT_FALSE(recio::is_connected(1));
    EXPECT_FALSE(exists(n52));
    write_file(n52, "");
    EXPECT_GT(recio::open(9, {.file = n52, .status = "OLD"}), 0);
    // Trailing blanks of a padded name do not count.
    std::string padded = n51 + std::string(13, ' ');
    ASSERT_EQ(recio::open(1, {.file = padded, .status = "UNKNOWN"}), 0);
    EXPECT_EQ(recio::close(1), 0);
}

TEST_P(UnitFiles, LeadingAndTrailingBlanksAreNotPartOfTheName) {
    ASSERT_EQ(open_write_close(1, {.file = "   LEAD.TXT   ", .status = "UNKNOWN"}, "x"), 0);
    EXPECT_EQ(list(), Strings{"LEAD.TXT"});
}

TEST_P(UnitFiles, NameWithABlankInsideIsRefusedWhereItMayCreate) {
    write_file("AB", "unrelated\r\n");
    for (const char* name : {"AB CD.SPL", "  AB CD.SPL  ", "AB .SPL"}) {
        EXPECT_GT(recio::open(1, {.file = name, .status = "UNKNOWN"}), 0) << name;
        EXPECT_FALSE(recio::is_connected(1));
        EXPECT_GT(recio::open(1, {.file = name}), 0) << name;  // the default is UNKNOWN
        EXPECT_FALSE(recio::is_connected(1));
    }
    EXPECT_EQ(read_file("AB"), "unrelated\r\n");
    EXPECT_EQ(list(), Strings{"AB"});
}

TEST_P(UnitFiles, NameWithABlankInsideIsCutForOldFiles) {
    write_file("SITE.LIS", "first\r\n");
    EXPECT_EQ(first_line({.file = "SITE.LIS  comment", .status = "OLD", .action = "READ"}),
              "first");
    EXPECT_EQ(first_line({.file = std::string_view("SITE.LIS\0junk", 13), .status = "OLD"}),
              "first");
}

TEST_P(UnitFiles, BackslashIsTheDirectorySeparator) {
    make_dir("RUNS");
    write_file("RUNS/123.PKD", "in runs\r\n");
    EXPECT_EQ(first_line({.file = "RUNS\\123.PKD", .status = "OLD", .action = "READ"}), "in runs");
    ASSERT_EQ(recio::open(9, {.file = "RUNS\\123.PKD", .status = "OLD"}), 0);
    EXPECT_EQ(recio::unit_name(9), "RUNS\\123.PKD");  // shown as the program built it
    EXPECT_EQ(recio::close(9), 0);
    ASSERT_EQ(open_write_close(1, {.file = "RUNS\\OUT.SPL"}, "x"), 0);
    EXPECT_EQ(read_file("RUNS/OUT.SPL"), "x\r\n");
    EXPECT_FALSE(exists("RUNS\\OUT.SPL"));
}

TEST_P(UnitFiles, LetterCaseMatchOfExactlyOneRegularFile) {
    write_file("modeling.prm", "lower\r\n");
    EXPECT_EQ(first_line({.file = "MODELING.PRM", .status = "OLD"}), "lower");
    // UNKNOWN uses the matching file instead of creating the exact name.
    ASSERT_EQ(recio::open(9, {.file = "MODELING.PRM", .status = "UNKNOWN"}), 0);
    EXPECT_EQ(recio::close(9), 0);
    EXPECT_EQ(list(), Strings{"modeling.prm"});
    // In a subdirectory named with a backslash.
    make_dir("RUNS");
    write_file("RUNS/123.pkd", "sub\r\n");
    EXPECT_EQ(first_line({.file = "RUNS\\123.PKD", .status = "OLD"}), "sub");
}

TEST_P(UnitFiles, ExactNameWinsOverLetterCaseMatches) {
    write_file("X.TXT", "upper\r\n");
    write_file("x.txt", "lower\r\n");
    EXPECT_EQ(first_line({.file = "X.TXT", .status = "OLD"}), "upper");
    EXPECT_EQ(first_line({.file = "x.txt", .status = "OLD"}), "lower");
}

TEST_P(UnitFiles, TwoLetterCaseMatchesAreNoMatch) {
    write_file("Data.txt", "one\r\n");
    write_file("data.TXT", "two\r\n");
    EXPECT_GT(recio::open(9, {.file = "DATA.TXT", .status = "OLD"}), 0);
    EXPECT_FALSE(recio::is_connected(9));
    // A file that is created gets the name exactly as built.
    ASSERT_EQ(open_write_close(1, {.file = "DATA.TXT", .status = "UNKNOWN"}, "new"), 0);
    EXPECT_EQ(read_file("DATA.TXT"), "new\r\n");
    EXPECT_EQ(read_file("Data.txt"), "one\r\n");
    EXPECT_EQ(read_file("data.TXT"), "two\r\n");
}

TEST_P(UnitFiles, DirectoriesNeverMatchAndNeverOpen) {
    make_dir("pltnames.lis");
    EXPECT_GT(recio::open(9, {.file = "PLTNAMES.LIS", .status = "OLD", .action = "READ"}), 0);
    EXPECT_FALSE(recio::is_connected(9));
    // A directory beside one regular file: the file is the only candidate.
    make_dir("data.txt");
    write_file("Data.TXT", "file\r\n");
    EXPECT_EQ(first_line({.file = "DATA.TXT", .status = "OLD"}), "file");
    // An exact name that is a directory fails whatever the status.
    make_dir("DIR.PKD");
    write_file("dir.pkd", "lower\r\n");
    for (const char* status : {"OLD", "UNKNOWN", ""}) {
        EXPECT_GT(recio::open(9, {.file = "DIR.PKD", .status = status}), 0) << status;
        EXPECT_FALSE(recio::is_connected(9));
        EXPECT_GT(recio::open(9, {.file = "DIR.PKD", .status = status, .action = "READ"}), 0);
        EXPECT_FALSE(recio::is_connected(9));
    }
    EXPECT_GT(recio::open(
                  2, {.file = "DIR.PKD", .status = "OLD", .form = "UNFORMATTED", .action = "READ"}),
              0);
    // UNKNOWN with a directory that only matches by case creates the exact name.
    ASSERT_EQ(open_write_close(1, {.file = "PLTNAMES.LIS", .status = "UNKNOWN"}, "x"), 0);
    EXPECT_EQ(read_file("PLTNAMES.LIS"), "x\r\n");
}

TEST_P(UnitFiles, MissingDirectoryFailsTheOpen) {
    EXPECT_GT(recio::open(1, {.file = "NODIR\\X.SPL", .status = "UNKNOWN"}), 0);
    EXPECT_FALSE(recio::is_connected(1));
}

// ---------------------------------------------------------------- devices

TEST_P(UnitFiles, DeviceNamesOpenNoFile) {
    for (const char* dev :
         {"NUL", "NUL:", "CON", "CON:", "PRN", "AUX", "COM1", "COM2", "LPT1", "LPT2", "LPT3:"}) {
        ASSERT_EQ(recio::open(1, {.file = dev, .status = "UNKNOWN"}), 0) << dev;
        EXPECT_EQ(recio::print(1, "to device"), 0) << dev;
        EXPECT_EQ(recio::close(1), 0) << dev;
        EXPECT_EQ(list(), Strings{}) << dev;
    }
}

TEST_F(Units, NulSwallowsAndConIsTheConsole) {
    ASSERT_EQ(recio::open(1, {.file = "NUL"}), 0);
    EXPECT_EQ(recio::print(1, "gone"), 0);
    EXPECT_EQ(recio::close(1), 0);
    EXPECT_EQ(out(), "");
    ASSERT_EQ(recio::open(1, {.file = "CON:"}), 0);
    EXPECT_EQ(recio::write(1, "('1',A)", "page"), 0);  // carriage control on a device
    EXPECT_EQ(recio::close(1), 0);
    EXPECT_EQ(out(), "\r\n\fpage\r\n");
}

TEST_F(Units, UnformattedDeviceIsAnError) {
    EXPECT_GT(recio::open(2, {.file = "NUL", .form = "UNFORMATTED"}), 0);
    EXPECT_FALSE(recio::is_connected(2));
}

TEST_F(Units, StatementOnAnUnconnectedUnitFails) {
    EXPECT_GT(recio::write(3, "(A)", "x"), 0);
    EXPECT_GT(recio::print(3, "x"), 0);
    recio::Text<4> t;
    EXPECT_GT(recio::read(3, "(A)", t), 0);
    EXPECT_EQ(list(), Strings{});
}

// ---------------------------------------------------------------- program end

TEST_P(UnitFiles, ExitWithCodeClosesEverythingAndKeepsTheLow8Bits) {
    struct Case {
        int16_t code;
        int expect;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{258, 2}, Case{-1, 255}}) {
        recio::reset();
        std::string before = out();
        ASSERT_EQ(recio::open(1, {.file = "P.SPL"}), 0);
        ASSERT_EQ(recio::write(1, "(A)", "buffered"), 0);
        ASSERT_EQ(recio::print(CONSOLE, "msg"), 0);
        EXPECT_EQ(ending_code([&] { recio::exit_with_code(c.code); }), c.expect);
        EXPECT_EQ(read_file("P.SPL"), "buffered\r\n");
        EXPECT_EQ(out().substr(before.size()), "\r\nmsg\r\n");
        EXPECT_FALSE(recio::is_connected(1));
    }
    EXPECT_EQ(err(), "");
}

TEST_P(UnitFiles, StopWithMessageIsStatus3WithoutLineEnd) {
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(ending_code([] { recio::stop_with_message("INCREASE MAXNAM IN VADUVAV"); }), 3);
    EXPECT_EQ(err(), "\r\nINCREASE MAXNAM IN VADUVAV");
    EXPECT_EQ(out(), "");  // nothing was written to the console
    EXPECT_EQ(list(), Strings{});
}

TEST_F(Units, StopAfterConsoleOutputEndsTheConsoleLine) {
    ASSERT_EQ(recio::print(CONSOLE, "Reading"), 0);
    EXPECT_EQ(ending_code([] { recio::stop_with_message("ZOVIVOV ABORTED"); }), 3);
    EXPECT_EQ(err(), "\r\nZOVIVOV ABORTED");
    EXPECT_EQ(out(), "\r\nReading\r\n");
}

TEST_F(Units, LongStopTextIsWrittenWhole) {
    std::string text(3000, 'S');
    EXPECT_EQ(ending_code([&] { recio::stop_with_message(text); }), 3);
    EXPECT_EQ(err().size(), text.size() + 2);
    EXPECT_TRUE(err() == "\r\n" + text);
}

TEST_F(Units, CommandTailIsABlankAndTheArgumentsJoined) {
    const char* argv[] = {"vaduvav", "123A", "M1", "'RUN 12'"};
    recio::set_command_line(4, argv);
    recio::Text<80> line("garbage");
    recio::get_command_line(line);
    EXPECT_EQ(line, recio::Text<80>(" 123A M1 'RUN 12'"));
    recio::set_command_line(1, argv);
    recio::get_command_line(line);
    EXPECT_EQ(line, recio::Text<80>(""));
    std::string longarg(100, 'x');
    const char* argv2[] = {"vaduvav", longarg.c_str()};
    recio::set_command_line(2, argv2);
    recio::get_command_line(line);
    EXPECT_EQ(std::string(line.view()), " " + std::string(79, 'x'));
}

TEST_P(UnitFiles, ExitWhoseCloseFailsRunsTheFailureReport) {
    ASSERT_EQ(recio::open(1, {.file = "P.SPL"}), 0);
    ASSERT_EQ(recio::write(1, "(A)", "buffered"), 0);
    recio::sys::arm(1, ENOSPC);  // the write of the buffer at close
    EXPECT_EQ(ending_code([] { recio::exit_with_code(0); }), 4);
    recio::sys::arm(0, 0);
    EXPECT_NE(err(), "");
    EXPECT_EQ(err().substr(0, 2), "\r\n");
}

// ---------------------------------------------------------------- failure report

std::string escape(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) r += '\\';
        r += c;
    }
    return r;
}

TEST_F(Units, CheckReturnsForZero) {
    recio::check(0);
    EXPECT_EQ(err(), "");
}

TEST_F(Units, EndOfFileReportWithUnitRecordPositionAndChain) {
    write_file("CFG.TXT", "one\r\ntwo\r\n");
    recio::Routine main_routine("VADUVAV");
    ASSERT_EQ(recio::open(9, {.file = "CFG.TXT", .status = "UNKNOWN"}), 0);
    ASSERT_EQ(recio::print(CONSOLE, "before"), 0);
    int code = ending_code([] {
        recio::Routine here("SITCFG");
        recio::Text<80> line;
        recio::check(recio::read(9, "(A)", line));
        recio::check(recio::read(9, "(A)", line));
        recio::check(recio::read(9, "(A)", line));
    });
    EXPECT_EQ(code, 4);
    EXPECT_EQ(out(), "\r\nbefore\r\n");  // units closed before the report
    EXPECT_FALSE(recio::is_connected(9));
    std::string expect = "\r\n" + escape(recio::status_message(recio::END_OF_FILE)) +
                         ", File=CFG\\.TXT, Unit=9, Record=2, Position=\\d+ in SITCFG\r\n"
                         "Called by VADUVAV\r\n";
    EXPECT_TRUE(std::regex_match(err(), std::regex(expect))) << err();
}

TEST_F(Units, ChainOfThreeRoutines) {
    recio::Routine a("VADUVAV");
    recio::Routine b("RDPKD");
    EXPECT_EQ(ending_code([] {
                  recio::Routine c("INNER");
                  recio::check(recio::write(3, "(A)", "x"));  // unit 3 was never opened
              }),
              4);
    std::string e = err();
    EXPECT_EQ(e.substr(0, 2), "\r\n");
    EXPECT_NE(e.find(recio::status_message(recio::write(3, "(A)", "x"))), std::string::npos);
    std::string tail = " in INNER\r\nCalled by RDPKD\r\nCalled by VADUVAV\r\n";
    ASSERT_GE(e.size(), tail.size());
    EXPECT_EQ(e.substr(e.size() - tail.size()), tail) << e;
}

TEST_F(Units, ConsoleFailureShowsStdoutAndStar) {
    recio::Routine a("VADUVAV");
    EXPECT_EQ(ending_code([] { recio::check(recio::write(CONSOLE, "(I4.36)", int16_t(1))); }), 4);
    std::string expect = "\r\n" + escape(recio::status_message(recio::DIGITS_TOO_LARGE)) +
                         ", File=STDOUT, Unit=\\*(, Record=\\d+, Position=\\d+)? in VADUVAV\r\n";
    EXPECT_TRUE(std::regex_match(err(), std::regex(expect))) << err();
}

TEST_F(Units, FailedOpenNamesTheFileAndUnit) {
    recio::Routine a("VADUVAV");
    std::string n52 = std::string(48, 'B') + ".SPL";
    EXPECT_EQ(
        ending_code([&] { recio::check(recio::open(1, {.file = n52, .status = "UNKNOWN"})); }), 4);
    EXPECT_NE(err().find(", File="), std::string::npos) << err();
    EXPECT_NE(err().find(", Unit=1"), std::string::npos) << err();
    EXPECT_EQ(list(), Strings{});
}

TEST_P(UnitFiles, ScratchFileIsDeletedAlsoAfterAFailureReport) {
    ASSERT_EQ(recio::open(10, {.status = "SCRATCH"}), 0);
    EXPECT_EQ(ending_code([] { recio::check(recio::write(3, "(A)", "x")); }), 4);
    EXPECT_EQ(list(), Strings{});
}

// Splits the report into its lines (without the leading CR LF and the final one).
Strings report_lines(const std::string& e) {
    Strings lines;
    std::size_t at = 2;
    for (;;) {
        std::size_t nl = e.find("\r\n", at);
        if (nl == std::string::npos) break;
        lines.push_back(e.substr(at, nl - at));
        at = nl + 2;
    }
    return lines;
}

// Reads past the end of an empty file named name of unit 9, with the routine NAME.
std::string eof_report(const std::string& name) {
    testing_support::RecioDir::write_file(name, "");
    EXPECT_EQ(recio::open(9, {.file = name, .status = "OLD"}), 0);
    recio::Routine here("NAME");
    EXPECT_EQ(ending_code([] {
                  recio::Text<8> t;
                  recio::check(recio::read(9, "(A)", t));
              }),
              4);
    return {};
}

TEST_F(Units, ReportWrapsAtEightyColumns) {
    // Line 1: message, ", File=" name, ", Unit=9", ", Record=" and one digit, ", Position="
    // and a number.
    const std::size_t msg = recio::status_message(recio::END_OF_FILE).size();
    auto prefix_len = [&](std::size_t name_len) { return msg + 7 + name_len + 7 + 1 + 9 + 1 + 11; };
    // A number that would start with few columns left goes to a new line, one with room
    // stays; a long name is carried whole to a new line.
    struct Case {
        std::size_t name_len;
        bool number_wraps;
    };
    std::vector<Case> cases;
    if (prefix_len(1) <= 70) cases.push_back({70 - prefix_len(0), false});
    if (prefix_len(1) <= 76) cases.push_back({76 - prefix_len(0), true});
    ASSERT_FALSE(cases.empty());
    for (Case c : cases) {
        recio::reset();
        std::size_t before = err().size();
        std::string name = std::string(c.name_len - 4, 'N') + ".TXT";
        eof_report(name);
        std::string e = err().substr(before);
        Strings lines = report_lines(e);
        ASSERT_EQ(lines.size(), c.number_wraps ? 2u : 1u) << e;
        std::string unwrapped;
        for (const std::string& l : lines) {
            EXPECT_LT(l.size(), 80u) << l;
            unwrapped += l;
        }
        std::string expect = escape(recio::status_message(recio::END_OF_FILE)) +
                             ", File=" + escape(name) +
                             ", Unit=9, Record=\\d, Position=\\d+ in NAME";
        EXPECT_TRUE(std::regex_match(unwrapped, std::regex(expect))) << e;
        if (c.number_wraps) {
            EXPECT_EQ(lines[0].size(), 76u) << e;
            EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\d+ in NAME"))) << e;
        }
    }
    // A 51-character name after the message cannot end before column 80: it starts line 2
    // (with or without the text that leads it) and no line reaches column 80.
    recio::reset();
    std::size_t before = err().size();
    std::string name51 = std::string(47, 'L') + ".TXT";
    eof_report(name51);
    std::string e = err().substr(before);
    Strings lines = report_lines(e);
    ASSERT_GE(lines.size(), 2u) << e;
    for (const std::string& l : lines) EXPECT_LT(l.size(), 80u) << l;
    EXPECT_EQ(lines[0].find(name51), std::string::npos) << e;
    EXPECT_NE(lines[1].find(name51), std::string::npos) << e;
    EXPECT_EQ(lines[0].substr(0, msg), recio::status_message(recio::END_OF_FILE));
}

// The error number of a failed open names the open's status, and the unit stays free.
TEST_P(UnitFiles, FailedOpenIsNamedByItsErrorNumber) {
    struct Case {
        const char* file;
        const char* status;
        const char* action;
        int err;
        int16_t expected;
        const char* message;
    };
    const Case cases[] = {
        {"X.TXT", "OLD", "READ", EACCES, recio::ACCESS_DENIED, "access denied"},
        {"X.TXT", "OLD", "READ", EROFS, recio::READ_ONLY_FS, "read-only file system"},
        {"X.TXT", "OLD", "READ", ELOOP, recio::SYMLINK_LOOP, "too many levels of symbolic links"},
        {"X.TXT", "OLD", "READ", EISDIR, recio::IS_DIRECTORY, "is a directory"},
        {"X.TXT", "OLD", "READ", ENAMETOOLONG, recio::INVALID_NAME, "invalid file name"},
        {"X.TXT", "OLD", "READ", ENOENT, recio::FILE_NOT_FOUND, "file not found"},
        {"NEW.TXT", "UNKNOWN", "", ENOSPC, recio::NO_SPACE, "no space left on device"},
        {"NEW.TXT", "UNKNOWN", "", EIO, recio::SYSTEM_ERROR, "system error"},
        {"NUL", "UNKNOWN", "", EIO, recio::SYSTEM_ERROR, "system error"},
    };
    write_file("X.TXT", "x\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " errno " + std::to_string(c.err));
        // Every call fails, the look-ups for the name before the open included.
        recio::sys::arm(1, c.err, UINT64_MAX);
        const int16_t st = recio::open(9, {.file = c.file, .status = c.status, .action = c.action});
        recio::sys::arm(0, 0);
        EXPECT_EQ(st, c.expected);
        EXPECT_EQ(recio::status_message(st), c.message);
        EXPECT_FALSE(recio::is_connected(9));
    }
}

// The path an open reaches, for tools that predict the open: backslashes, then the one
// case-insensitive match of a missing name.
TEST_P(UnitFiles, OpenedPathIsWhatTheOpenReaches) {
    make_dir("runs");
    write_file("runs/abc.pkd", "x");
    write_file("Two.txt", "1");
    write_file("TWO.TXT", "2");
    write_file("Exact.prm", "3");
    write_file("EXACT.PRM", "4");
    make_dir("dir.prm");
    struct Case {
        const char* name;
        const char* reached;
    };
    const Case cases[] = {
        {"runs\\ABC.PKD", "runs/abc.pkd"},
        {"RUNS/ABC.PKD", "RUNS/ABC.PKD"},
        {"two.txt", "two.txt"},
        {"Exact.prm", "Exact.prm"},
        {"DIR.PRM", "DIR.PRM"},
        {"missing.txt", "missing.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(recio::opened_path(c.name), c.reached) << c.name;
}

// The name an open takes of what it is given, whether it accepts it for reading and for
// writing, and the path it looks for first.
TEST(UnitNames, TakenNameStatusAndSpelling) {
    struct Case {
        std::string given, taken;
        int16_t to_read, to_write;
        std::string spelled;
    };
    const std::string longest(recio::MAX_NAME, 'x'), too_long(recio::MAX_NAME + 1, 'x');
    const Case cases[] = {
        {"  runs\\ABC.PKD   ", "runs\\ABC.PKD", recio::OK, recio::OK, "runs/ABC.PKD"},
        {"A.PKD B", "A.PKD", recio::OK, recio::INVALID_NAME, "A.PKD"},
        {std::string("A.PKD\0B", 7), "A.PKD", recio::OK, recio::INVALID_NAME, "A.PKD"},
        {std::string("A.PKD\0 ", 7), "A.PKD", recio::OK, recio::OK, "A.PKD"},
        {"", "", recio::FILE_NOT_FOUND, recio::FILE_NOT_FOUND, ""},
        {"   ", "", recio::FILE_NOT_FOUND, recio::FILE_NOT_FOUND, ""},
        {longest, longest, recio::OK, recio::OK, longest},
        {too_long + "\\", too_long + "\\", recio::INVALID_NAME, recio::INVALID_NAME,
         too_long + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.given + "'");
        const std::string_view taken = recio::taken_name(c.given);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(recio::name_status(c.given, false), c.to_read);
        EXPECT_EQ(recio::name_status(c.given, true), c.to_write);
        EXPECT_EQ(recio::spelled_path(taken), c.spelled);
    }
}

}  // namespace
