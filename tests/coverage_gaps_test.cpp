// Error branches of the record layer that only a failing system call reaches: a read error
// while the rest of a long unformatted record is skipped, and how a failed open is named.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Units.h"
#include "tests/support/pkd_fixtures.h"

namespace {

class SystemFaults : public testing::Test {
protected:
    void SetUp() override { recio::reset(); }
    void TearDown() override {
        recio::sys::arm(0, 0);
        recio::reset();
    }
    pkdtest::ScopedTempDir dir_;
};

// One record far longer than the unit's buffer, so that reading its fields and skipping
// its rest both need further reads from the file.
TEST_F(SystemFaults, ReadErrorInsideALongRecord) {
    struct Case {
        const char* what;
        pelk::Framing framing;
        bool fail_in_skip;  // else the second field's transfer fails
    };
    const Case cases[] = {
        {"marked, skipping the rest", pelk::Framing::Marked, true},
        {"counted, skipping the rest", pelk::Framing::Counted, true},
        {"marked, inside a field", pelk::Framing::Marked, false},
        {"counted, inside a field", pelk::Framing::Counted, false},
    };
    const pelk::Bytes data(300000, 0x41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recio::reset();
        pelk::Bytes file{static_cast<uint8_t>(c.framing)};
        const pelk::Bytes rec = pelk::encode_record(c.framing, data);
        file.insert(file.end(), rec.begin(), rec.end());
        pkdtest::write_file("L.PKD", file);
        ASSERT_EQ(
            recio::open(
                2, {.file = "L.PKD", .status = "OLD", .form = "UNFORMATTED", .action = "READ"}),
            0);
        int16_t first = 0;
        static char big[200000];
        recio::RecordReader r(2);
        r.transfer(recio::into(first));
        EXPECT_EQ(first, 0x4141);
        recio::sys::arm(1, EIO);
        if (!c.fail_in_skip) r.transfer(recio::chars(big, sizeof big));
        EXPECT_EQ(r.end(), recio::READ_ERROR);
        EXPECT_EQ(recio::sys::calls(), 1u);
        recio::sys::arm(0, 0);
        EXPECT_EQ(recio::close(2), 0);
    }
}

// An unformatted read needs an unformatted unit: not the console, not a text file, not a
// unit that was never opened; the statement fails and nothing is stored.
TEST_F(SystemFaults, UnformattedReadOnTheWrongUnit) {
    pkdtest::write_file("T.TXT", pelk::Bytes{'1', '2', '\n'});
    ASSERT_EQ(recio::open(9, {.file = "T.TXT", .status = "OLD", .action = "READ"}), 0);
    struct Case {
        int16_t unit;
        int16_t expected;
    };
    const Case cases[] = {
        {9, recio::WRONG_FORM}, {recio::CONSOLE, recio::NOT_CONNECTED}, {3, recio::NOT_CONNECTED}};
    for (const Case& c : cases) {
        int16_t v = 7;
        EXPECT_EQ(recio::read_record(c.unit, v), c.expected) << c.unit;
        EXPECT_EQ(v, 7) << c.unit;
    }
    // The text unit is untouched by the failed statement.
    recio::Text<8> line;
    EXPECT_EQ(recio::read(9, "(A)", line), 0);
    EXPECT_EQ(line.view(), "12      ");
}

// The error number of a failed open names the open's status, and the unit stays free.
TEST_F(SystemFaults, FailedOpenIsNamedByItsErrorNumber) {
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
    pkdtest::write_file("X.TXT", pelk::Bytes{'x', '\n'});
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

}  // namespace
