// Format constants compiled while the program is built against the same texts parsed when
// the statement runs: the parsed node lists, the statuses of malformed formats, and the
// bytes, statuses and error records of output and input statements must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "recio/Compiled.h"
#include "recio/Format.h"
#include "recio/Item.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Text.h"
#include "recio/Unit.h"
#include "recio/Units.h"
#include "tests/support/recio_fixture.h"

namespace {

using recio::CONSOLE;
namespace fmt = recio::fmt;

// Runs the same statement in two forms and compares what they leave behind: one takes its format
// as a template argument through recio::format<S>, the other hands the same text to
// recio::runtime. For output, same() passes both forms to run(), first for the disk unit and then
// for the console; run() resets the library, executes the statement, copies the error record,
// closes the unit and collects the bytes. Internal reads go through same_internal(), which
// compares status and value. The record tests use run() too, but set write_text and write_records
// against the equivalent single statements. The static_asserts check rejected formats during the
// build, before a test can start.
constexpr int16_t DISK = 1;
constexpr int16_t LIST = 9;

// ---------------------------------------------------------------- parsing

struct Malformed {
    const char* text;
    // Never 0 in the table; format_status, parse and a write with the text must all report this
    // value.
    int16_t status;
};

// The last two texts nest ten groups inside the outer parentheses, one more than the deepest
// format accepted in these tests, and so get a status of their own instead of FORMAT_SYNTAX.
constexpr Malformed kMalformed[] = {
    {"I5", recio::FORMAT_SYNTAX},
    {"", recio::FORMAT_SYNTAX},
    {"(I5", recio::FORMAT_SYNTAX},
    {"(I5))", recio::FORMAT_SYNTAX},
    {"(I)", recio::FORMAT_SYNTAX},
    {"(I0)", recio::FORMAT_SYNTAX},
    {"(I5.)", recio::FORMAT_SYNTAX},
    {"(A0)", recio::FORMAT_SYNTAX},
    {"(F8)", recio::FORMAT_SYNTAX},
    {"(0I2)", recio::FORMAT_SYNTAX},
    {"(2'x')", recio::FORMAT_SYNTAX},
    {"(3/)", recio::FORMAT_SYNTAX},
    {"(2:)", recio::FORMAT_SYNTAX},
    {"('open)", recio::FORMAT_SYNTAX},
    {"(Q5)", recio::FORMAT_SYNTAX},
    {"(I99999)", recio::FORMAT_SYNTAX},
    {"(((((((((((I1)))))))))))", recio::TOO_MANY_GROUPS},
    {"(A,2(((((((((('x')))))))))))", recio::TOO_MANY_GROUPS},
};

// The statuses while the program is built: each malformed text is rejected as listed.
constexpr bool rejected_as_listed() {
    for (const Malformed& m : kMalformed)
        if (fmt::format_status(m.text) != m.status) return false;
    // Two valid texts guard against a parser that rejects everything. They also mark borders:
    // blanks and lower case are allowed, and a count of 0 is valid before X although the table
    // rejects it in (0I2).
    return fmt::format_status("( i6 , 2 x , a )") == 0 && fmt::format_status("(0X)") == 0;
}
// The assertion forces evaluation in a constant expression, so a wrong status, or a step in
// format_status that cannot run at build time for these texts, stops the compilation.
static_assert(rejected_as_listed());

// A format of more than MAX_NODES nodes, and one with more literal text than the pool.
std::string many_nodes() {
    std::string s = "(";
    // MAX_NODES moves and the closing A make one descriptor more than the limit; with a limit of 2
    // the text would be (1X,1X,A).
    for (int i = 0; i < fmt::MAX_NODES; ++i) s += "1X,";
    return s + "A)";
}
std::string long_literal() {
    // One character over MAX_LITERAL, inside a single literal, so that the node count stays small
    // and cannot be the cause of the rejection.
    return "('" + std::string(fmt::MAX_LITERAL + 1, 'x') + "')";
}
constexpr bool limits_rejected() {
    // The text needs 1 + 2 * MAX_NODES + 2 characters, which 3 * MAX_NODES + 4 covers for any
    // limit. The initializer also sets the unused rest to zero.
    char nodes[3 * fmt::MAX_NODES + 4] = {'('};
    int n = 1;
    for (int i = 0; i < fmt::MAX_NODES; ++i) {
        nodes[n++] = 'X';
        nodes[n++] = ',';
    }
    nodes[n++] = 'A';
    nodes[n++] = ')';
    // The length n is passed so that the unused zeros at the end of the array do not become part
    // of the text.
    return fmt::format_status(std::string_view(nodes, static_cast<std::size_t>(n))) ==
           recio::FORMAT_SYNTAX;
}
static_assert(limits_rejected());

class Compiled : public testing_support::RecioDir {};

TEST_F(Compiled, MalformedFormatsHaveTheSameStatusWhenParsedAtRunTime) {
    for (const Malformed& m : kMalformed) {
        fmt::Format f;
        fmt::parse(m.text, f);
        EXPECT_EQ(f.error, m.status) << m.text;
        // The reset keeps whatever the previous text's failed statement left behind from reaching
        // this one.
        recio::reset();
        ASSERT_EQ(recio::open(DISK, {.file = "OUT.TXT", .status = "UNKNOWN"}), 0);
        // The format's own error has to win over a mismatch with the item: (A0) is given an
        // integer here, yet the result must be FORMAT_SYNTAX and not WRONG_ITEM_TYPE.
        EXPECT_EQ(recio::write(DISK, recio::runtime(m.text), int16_t(1)), m.status) << m.text;
        // A failed statement must leave the unit open and able to close normally.
        EXPECT_EQ(recio::close(DISK), 0);
    }
    // The list and its two strings live until the loop ends, so s stays valid in each pass.
    for (const std::string& s : {many_nodes(), long_literal()}) {
        fmt::Format f;
        fmt::parse(s, f);
        EXPECT_EQ(f.error, recio::FORMAT_SYNTAX) << s;
    }
}

// The text is a template argument, so each call instantiates its own constant. The function
// returns void because the ASSERT macros need that; a failed one leaves only this helper, and the
// caller goes on to its next format.
template <recio::FixedString S>
void expect_same_nodes() {
    constexpr const fmt::Format& built = recio::Compiled<S>::format;
    fmt::Format run;
    // The string is a temporary, gone after this line. The literal comparison below therefore
    // relies on run holding its own copy of the literal characters.
    fmt::parse(std::string(S.view()), run);
    const std::string_view text = S.view();
    ASSERT_EQ(built.error, 0) << text;
    EXPECT_EQ(run.error, built.error) << text;
    EXPECT_EQ(run.reversion, built.reversion) << text;
    // This has to stop the helper on a difference, because the loop indexes both node lists up to
    // built.count.
    ASSERT_EQ(run.count, built.count) << text;
    for (int i = 0; i < built.count; ++i) {
        EXPECT_TRUE(run.nodes[i] == built.nodes[i]) << text << " node " << i;
        // A node does not give its characters by itself; they are fetched through the Format it
        // belongs to, so equal nodes are not enough for literals.
        if (built.nodes[i].kind == fmt::Kind::Literal) {
            EXPECT_EQ(run.literal(run.nodes[i]), built.literal(built.nodes[i])) << text;
        }
    }
}

TEST_F(Compiled, NodeListsAreTheSameAsAtRunTime) {
    // The program's constants.
    expect_same_nodes<"('%C',I1,' CALC ',A,';',A)">();
    expect_same_nodes<"('* ',A8/'TITLE ',A,': ',A)">();
    // Inside a literal two apostrophes stand for one, so ' %D1 ''' is the text %D1 between blanks
    // followed by a single apostrophe.
    expect_same_nodes<"(A1,' %D1 ''',A8,I5,I2,''' ',A)">();
    expect_same_nodes<"(A1,' %D1 ''',A8,I5,''' Data')">();
    expect_same_nodes<"(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')')">();
    expect_same_nodes<"('#XMAX',I6)">();
    expect_same_nodes<"(A1,1X,A)">();
    expect_same_nodes<"(A8,1X,A8)">();
    expect_same_nodes<"(A)">();
    expect_same_nodes<"(I16)">();
    expect_same_nodes<"(F16.0)">();
    // Groups, repeats, blanks, lower case, an empty literal.
    expect_same_nodes<"(A1,2(I1,(I1)))">();
    // There are two outer groups here, so the reversion point must be the second one, 3(I1), in
    // both lists.
    expect_same_nodes<"('H',2(I1),'M',3(I1))">();
    expect_same_nodes<"( 2 ( a1 , ' - ' ) , i4.2 , '' , 0x )">();
    // Ten parentheses on each side are the outer pair and nine groups, the deepest nesting that is
    // still accepted.
    expect_same_nodes<"((((((((((I1))))))))))">();
    expect_same_nodes<"('A'/'BC')">();
}

// ---------------------------------------------------------------- output

struct Outcome {
    int16_t status = 0;
    std::string bytes;
    // The err_ fields come from the library's last error record, separately from the status the
    // statement returned, so a form that returns the right status but reports another place is
    // still caught.
    int16_t err_status = 0;
    int32_t err_record = 0;
    int32_t err_position = 0;
};

class CompiledOutput : public testing_support::RecioDir {
protected:
    // One statement on a fresh unit (a disk file or the console); its status, the bytes
    // it wrote and the error record it left.
    template <class F>
    Outcome run(int16_t unit, F&& statement) {
        recio::reset();
        if (unit == DISK) {
            // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
            // value.
            EXPECT_EQ(recio::open(DISK, {.file = "OUT.TXT", .status = "UNKNOWN"}), 0);
        }
        // Console output accumulates over the statements of a test, so the present length marks
        // where this statement's bytes begin.
        const std::size_t before = out().size();
        Outcome o;
        o.status = statement();
        // The fields are copied before the unit is closed, so that they are what the statement
        // left, whatever closing does to the record.
        const recio::detail::ErrorInfo& e = recio::detail::last_error();
        o.err_status = e.status;
        o.err_record = e.record;
        o.err_position = e.position;
        if (unit == DISK) {
            EXPECT_EQ(recio::close(DISK), 0);
            o.bytes = read_file("OUT.TXT");
        } else {
            // Closing the console also writes the CR LF that ends its last record, so this must
            // come before the output is taken.
            recio::close_all();
            o.bytes = out().substr(before);
        }
        return o;
    }

    // The statement with the compiled format and with its text parsed at run time, on a
    // disk file and on the console; returns the disk file's outcome.
    template <recio::FixedString S, class... T>
    Outcome same(const T&... items) {
        // Each call executes the statement four times with the same items: both forms on both
        // units. Only the disk outcome is kept, because there a record is its text and CR LF,
        // while the console takes the first character of a record as carriage control.
        Outcome disk;
        for (int16_t unit : {DISK, CONSOLE}) {
            const Outcome built =
                run(unit, [&] { return recio::write(unit, recio::format<S>, items...); });
            const Outcome parsed =
                run(unit, [&] { return recio::write(unit, recio::runtime(S.text), items...); });
            const std::string where = std::string(S.view()) + (unit == DISK ? " disk" : " console");
            EXPECT_EQ(built.status, parsed.status) << where;
            EXPECT_EQ(built.bytes, parsed.bytes) << where;
            EXPECT_EQ(built.err_status, parsed.err_status) << where;
            EXPECT_EQ(built.err_record, parsed.err_record) << where;
            EXPECT_EQ(built.err_position, parsed.err_position) << where;
            if (unit == DISK) disk = built;
        }
        return disk;
    }
};

TEST_F(CompiledOutput, TheProgramsStatements) {
    // A Text<8> is padded with blanks to its eight characters, which is why O3 fills the whole of
    // an A8 field in the expected lines.
    const recio::Text<8> name("O3"), label("OZONE");
    const std::string_view model = "MODEL1", runid = "ABC123";
    const int16_t one = 1, two = 2, side = 2, inst = 1001, xmax = 2190;
    EXPECT_EQ(same<"('%C',I1,' CALC ',A,';',A)">(one, runid, model).bytes,
              "%C1 CALC ABC123;MODEL1\r\n");
    EXPECT_EQ(same<"('* ',A8/'TITLE ',A,': ',A)">(name, runid, name).bytes,
              "* O3      \r\nTITLE ABC123: O3      \r\n");
    // After the apostrophe come O3 with six blanks, 1001 in five columns and 2 in two columns,
    // which together give the spacing before the closing apostrophe.
    EXPECT_EQ(same<"(A1,' %D1 ''',A8,I5,I2,''' ',A)">("A", name, inst, side, "Side 1").bytes,
              "A %D1 'O3       1001 2' Side 1\r\n");
    EXPECT_EQ(same<"(A1,' %D1 ''',A8,I5,''' Data')">("A", label, inst).bytes,
              "A %D1 'OZONE    1001' Data\r\n");
    // With four items the colon finds none left and ends the statement, so the blank and
    // parenthesis after it are not written. The next call passes a fifth item and gets them.
    EXPECT_EQ(same<"(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')')">(one, two, name, model).bytes,
              "1 %C2 O3       MODEL1\r\n");
    EXPECT_EQ(same<"(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')')">(one, two, name, model, side).bytes,
              "1 %C2 O3       MODEL1 (2)\r\n");
    EXPECT_EQ(same<"('#XMAX',I6)">(xmax).bytes, "#XMAX  2190\r\n");
    EXPECT_EQ(same<"(A1,1X,A)">(recio::Text<1>("C"), std::string_view("comment")).bytes,
              "C comment\r\n");
}

TEST_F(CompiledOutput, IntegersCharactersLiteralsAndMoves) {
    // The results of same() are dropped in this test: it makes the comparison itself, and only
    // agreement between the two forms matters here.
    same<"(I1)">(int16_t(10));
    same<"(I5)">(int16_t(-32768));
    same<"(I6)">(int16_t(-32768));
    same<"(I6)">(int16_t(0));
    same<"(I1)">(int16_t(0));
    same<"(I6.3)">(int16_t(-7));
    // The sign and three digits need four columns, so the three-column field is filled with
    // asterisks; I6.3 above has room for the same value.
    same<"(I3.3)">(int16_t(-7));
    same<"(I6.0)">(int16_t(0));
    same<"(I3.0)">(int16_t(5));
    same<"(I5.5)">(int16_t(0));
    // Thirty-five digits are allowed but do not fit four columns, which gives asterisks and no
    // error. In I40.35 they fit, after five blanks.
    same<"(I4.35)">(int16_t(1));
    same<"(I40.35)">(int16_t(1));
    // The subtraction reaches the least 32-bit value without writing 2147483648, which does not
    // fit a 32-bit int. Its sign and ten digits fill the eleven columns exactly.
    same<"(I11)">(int32_t{-2147483647 - 1});
    same<"(I80)">(int16_t(-5));
    same<"(I80)">(int32_t{123456});
    same<"(I2)">(int32_t{100});
    same<"(A8)">("ABC");
    same<"(A8)">(std::string_view("ABCDEFGHIJKL"));
    same<"(A1)">(recio::Text<3>("XYZ"));
    same<"(A)">(recio::Text<4>("AB"));
    same<"(A)">("");
    same<"(A40)">(std::string(30, 'q'));
    same<"(A)">(std::string(3000, 'q'));
    same<"(3X,A)">("AB");
    same<"(40X,A)">("x");
    // A move at the end of a record adds no blanks; in the next format the later literal makes the
    // five blanks appear.
    same<"(A,5X)">("AB");
    same<"(A,5X,'C')">("AB");
    same<"(A,2X,3X)">("AB");
    same<"('It''s ',A)">("ok");
    same<"('a''''b',A,'')">("");
    same<"(A,:,'tail')">("x");
    same<"(A,'tail',:,'more')">("x");
    same<"('only')">();
    same<"('X',:,A)">();
    same<"(I2)">();
    same<"(5X)">();
}

TEST_F(CompiledOutput, RecordsRepeatsAndReversion) {
    const int16_t a = 1, b = 2, c = 3, d = 4, e = 5;
    same<"(A,/,A)">("A", "B");
    same<"(A,3X,/,A)">("A", "B");
    same<"(A,/)">("A");
    same<"(A,'x'/'y',:,A)">("A");
    same<"(A//A)">("A", "B");
    same<"(2A3)">("A", "B");
    same<"(3I2)">(a, b, c);
    // Two items for three passes: the third pass stops at its A1, so its dash is not written
    // either.
    same<"(3(A1,'-'))">("a", "b");
    same<"(2(A1,2(I1)))">("x", a, b, "y", c, d);
    same<"(2('<',2X,'>'))">();
    EXPECT_EQ(same<"(I2)">(a, b, c).bytes, " 1\r\n 2\r\n 3\r\n");
    // The first record takes a, 1 and 2. As items remain, the record ends and the group restarts
    // with its full repeat count, giving 3 and 4, then 5 alone. The A1 before the group is not
    // used again.
    EXPECT_EQ(same<"(A1,2(I2))">("a", a, b, c, d, e).bytes, "a 1 2\r\n 3 4\r\n 5\r\n");
    same<"('H',2(I1),'M',3(I1))">(a, b, c, d, e, a, b, c);
    // The inner group is not a reversion point. Each record after the first restarts at the outer
    // group, so nine items give a1234 and then 5678.
    same<"(A1,2(I1,(I1)))">("a", a, b, c, d, e, a, b, c);
    same<"(1X,(I1),'.')">(a, b);
    same<"((((((((((I1))))))))))">(a);
    // More steps than a compiled statement holds: it walks the parsed constant instead.
    EXPECT_EQ(same<"(2(2(2(2(2(2(2(2(2('x'))))))))))">().bytes, std::string(512, 'x') + "\r\n");
}

TEST_F(CompiledOutput, StatusesOfFailingStatements) {
    EXPECT_EQ(same<"('X')">("a").status, recio::NO_DESCRIPTOR);
    EXPECT_EQ(same<"(1X)">("a").status, recio::NO_DESCRIPTOR);
    // A takes the first item, then reversion goes to the group, which holds only a literal.
    // Without the error the second item could never be written and the walk would not end.
    EXPECT_EQ(same<"(A,('X'))">("a", "b").status, recio::NO_DESCRIPTOR);
    // Here 36 digits would fit the 40 columns, so the status comes from the limit on digits and
    // not from the width.
    EXPECT_EQ(same<"(I40.36)">(int16_t(1)).status, recio::DIGITS_TOO_LARGE);
    EXPECT_EQ(same<"(A,I99.50)">("X", int16_t(1)).status, recio::DIGITS_TOO_LARGE);
    EXPECT_EQ(same<"('ab',I5)">("text").status, recio::WRONG_ITEM_TYPE);
    EXPECT_EQ(same<"(A5,'x')">(int16_t(5)).status, recio::WRONG_ITEM_TYPE);
    EXPECT_EQ(same<"(F8.2)">(1.5F).status, recio::WRONG_ITEM_TYPE);
    EXPECT_EQ(same<"(I3,A)">(int16_t(1), int16_t(2)).status, recio::WRONG_ITEM_TYPE);
    // Not connected and unformatted units fail before the format is looked at.
    EXPECT_EQ(same<"(A)">("x").status, 0);
    // DISK only tells run() which unit to open and close around the statement; the write itself
    // goes to unit 11, which has not been opened.
    const Outcome none =
        run(DISK, [&] { return recio::write(11, recio::format<"(I5)">, int16_t(1)); });
    const Outcome none_rt =
        run(DISK, [&] { return recio::write(11, recio::runtime("(I5)"), int16_t(1)); });
    EXPECT_EQ(none.status, recio::NOT_CONNECTED);
    EXPECT_EQ(none_rt.status, recio::NOT_CONNECTED);
}

// A record put together by the caller is written as the format (A) writes the same text:
// records of every length, many of them in a row past the end of the unit's buffer, on a
// file and on the console (carriage control, written through), and on units that cannot
// take it; and the record given in two parts.
TEST_F(CompiledOutput, TextRecordsAreWrittenAsTheFormatAWritesThem) {
    const std::string long_text(5000, 'x');
    for (const std::string_view text :
         {std::string_view(), std::string_view("C"), std::string_view("C comment of the run"),
          std::string_view(long_text)}) {
        for (int16_t unit : {DISK, CONSOLE}) {
            for (int records : {1, 3000}) {
                // The records, then a statement that fails, so that its report shows how
                // many records the unit counted.
                const auto statements = [&](auto write_one) {
                    for (int i = 0; i < records; ++i)
                        if (const int16_t st = write_one(); st != 0) return st;
                    // A text item under I5 fails with WRONG_ITEM_TYPE. Seeing that status in the
                    // outcome also proves that the loop finished, since an earlier failure would
                    // have returned its own status.
                    return recio::write(unit, recio::runtime("(I5)"), "not a number");
                };
                const Outcome direct = run(unit, [&] {
                    return statements([&] { return recio::write_text(unit, text); });
                });
                const Outcome walked = run(unit, [&] {
                    return statements(
                        [&] { return recio::write(unit, recio::runtime("(A)"), text); });
                });
                // The same record given as a head and the rest of its text.
                const Outcome split = run(unit, [&] {
                    return statements([&] {
                        // An empty text gives two empty parts, and a text of one character gives a
                        // head and an empty rest; substr accepts a start equal to the size.
                        const std::size_t h = std::min<std::size_t>(text.size(), 2);
                        return recio::write_text(unit, text.substr(0, h), text.substr(h));
                    });
                });
                const std::string where = std::to_string(text.size()) + " characters, " +
                                          std::to_string(records) + " records on unit " +
                                          std::to_string(unit);
                EXPECT_EQ(direct.status, recio::WRONG_ITEM_TYPE) << where;
                EXPECT_EQ(direct.err_record, walked.err_record) << where;
                EXPECT_EQ(direct.bytes, walked.bytes) << where;
                EXPECT_EQ(split.err_record, walked.err_record) << where;
                EXPECT_EQ(split.bytes, walked.bytes) << where;
                if (unit == DISK) {
                    // Each record is its text and CR LF, and the failing statement must add
                    // nothing: 3000 empty records make exactly 6000 bytes.
                    EXPECT_EQ(direct.bytes.size(), (text.size() + 2) * records) << where;
                }
            }
        }
    }
    // The 11 is written as int16_t because the elements of a braced list in a range-for must have
    // one type.
    for (int16_t unit : {int16_t{11}, recio::STDIN_UNIT}) {
        const Outcome direct = run(DISK, [&] { return recio::write_text(unit, "x"); });
        const Outcome walked =
            run(DISK, [&] { return recio::write(unit, recio::runtime("(A)"), "x"); });
        // Without this check two statements that both succeeded would count as equal.
        EXPECT_NE(direct.status, 0) << unit;
        EXPECT_EQ(direct.status, walked.status) << unit;
        EXPECT_EQ(direct.err_status, walked.err_status) << unit;
    }
}

// A block of records made by the caller is written as write_text writes each of them: blocks
// of 0 to 9 records of 0 to 239 characters, the function storing 16 bytes of its own past each
// record's end; the first block on a unit just opened (whose last statement did not write),
// thousands of blocks in a row past the end of the unit's buffer, on a file and on the
// console; and units that cannot take them.
TEST_F(CompiledOutput, BlocksOfRecordsAreWrittenAsEachRecordAlone) {
    // Lengths depend only on the block and record number, so both ways of writing produce the same
    // records: block 2 holds records of 14 and 67 characters. The remainder keeps them below
    // MAX_MADE_RECORD.
    const auto length = [](int block, int32_t i) {
        return static_cast<int32_t>((block * 7 + i * 53) % recio::MAX_MADE_RECORD);
    };
    const auto fill = [](char* d, int32_t n, int block, int32_t i) {
        // The starting letter shifts with the block and the record, so records that are swapped or
        // overlap show up in the bytes. The text has capital letters only, which lets a search for
        // # reveal stray bytes.
        for (int32_t k = 0; k < n; ++k) d[k] = static_cast<char>('A' + (block + i + k) % 26);
        std::memset(d + n, '#', 16);  // stored past the end; never part of the file
        return d + n;
    };
    for (int16_t unit : {DISK, CONSOLE}) {
        for (int blocks : {1, 3000}) {
            const auto statements = [&](auto write_block) {
                // The remainder is the number of records, so block 0 is empty and the run of one
                // block writes no record before the failing statement. In 3000 blocks there are
                // 300 times 45, or 13500 records.
                for (int b = 0; b < blocks; ++b)
                    if (const int16_t st = write_block(b, static_cast<int32_t>(b % 10)); st != 0)
                        return st;
                return recio::write(unit, recio::runtime("(I5)"), "not a number");
            };
            const Outcome block = run(unit, [&] {
                return statements([&](int b, int32_t n) {
                    return recio::write_records(
                        unit, n, recio::MAX_MADE_RECORD + 2,
                        [&](char* d, int32_t i) { return fill(d, length(b, i), b, i); });
                });
            });
            const Outcome alone = run(unit, [&] {
                return statements([&](int b, int32_t n) {
                    for (int32_t i = 0; i < n; ++i) {
                        // fill stores 16 bytes past the text, so the array needs that much beyond
                        // the longest record.
                        char text[recio::MAX_MADE_RECORD + 16];
                        const char* end = fill(text, length(b, i), b, i);
                        const int16_t st = recio::write_text(
                            unit, std::string_view(text, static_cast<std::size_t>(end - text)));
                        if (st != 0) return st;
                    }
                    // A plain 0 would be an int and clash with the int16_t returned above, as a
                    // lambda's deduced return type must be the same at each return.
                    return int16_t{0};
                });
            });
            const std::string where =
                std::to_string(blocks) + " blocks on unit " + std::to_string(unit);
            EXPECT_EQ(block.status, recio::WRONG_ITEM_TYPE) << where;
            EXPECT_EQ(block.err_record, alone.err_record) << where;
            EXPECT_EQ(block.err_position, alone.err_position) << where;
            EXPECT_EQ(block.bytes, alone.bytes) << where;
            EXPECT_EQ(block.bytes.find('#'), std::string::npos) << where;
        }
    }
    for (int16_t unit : {int16_t{11}, recio::STDIN_UNIT}) {
        const auto one = [](char* d, int32_t) {
            *d = 'x';
            return d + 1;
        };
        const Outcome block = run(DISK, [&] { return recio::write_records(unit, 2, 3, one); });
        const Outcome alone = run(DISK, [&] { return recio::write_text(unit, "x"); });
        EXPECT_NE(block.status, 0) << unit;
        EXPECT_EQ(block.status, alone.status) << unit;
        EXPECT_EQ(block.err_status, alone.err_status) << unit;
    }
}

TEST_F(CompiledOutput, ItemsOfManyElementsTakeTheWalkOfTheConstant) {
    int16_t v[5] = {1, 2, 3, 4, 5};
    recio::Text<3> names[2] = {recio::Text<3>("ABC"), recio::Text<3>("DE")};
    EXPECT_EQ(same<"(A1,2(I2))">("a", recio::array(v, 5)).bytes, "a 1 2\r\n 3 4\r\n 5\r\n");
    // Each three-character element is set to the right of four columns, and the blank that pads DE
    // counts as part of its text.
    EXPECT_EQ(same<"(2A4)">(recio::array(names, 2)).bytes, " ABC DE \r\n");
    same<"(I2)">(recio::array(v, 0));
}

// ---------------------------------------------------------------- input

class CompiledInput : public testing_support::RecioDir {
protected:
    template <recio::FixedString S, class T>
    void same_internal(std::string_view text) {
        // Both variables start from the same value, so they can be compared after a failed read as
        // well, whether or not it stored something.
        T built{}, parsed{};
        const int16_t b = recio::read_internal(text, recio::format<S>, built);
        const int16_t p = recio::read_internal(text, recio::runtime(S.text), parsed);
        EXPECT_EQ(b, p) << S.text << " '" << text << "'";
        EXPECT_TRUE(built == parsed) << S.text << " '" << text << "'";
    }
};

TEST_F(CompiledInput, InternalReadsAreTheSame) {
    // 99999 is too large for int16_t but fits int32_t, so the same text meets both outcomes;
    // -32768 is the least int16_t.
    for (std::string_view text : {"  123", "-32768", "12A", "", "99999", "+ 1 2"}) {
        same_internal<"(I16)", int16_t>(text);
        same_internal<"(I16)", int32_t>(text);
        same_internal<"(I3)", int16_t>(text);
    }
    // 3.4e39 lies beyond the range of float, while 1e and a lone point are incomplete numbers.
    for (std::string_view text : {"1.5", "  -2.25E3", "125", "1e", ".", "3.4e39"}) {
        same_internal<"(F16.0)", float>(text);
        same_internal<"(F8.2)", float>(text);
    }
    same_internal<"(A)", recio::Text<8>>("ABC");
    same_internal<"(A3)", recio::Text<8>>("ABCDEF");
    same_internal<"('X',A)", recio::Text<8>>("ABC");
    same_internal<"(2X,A2)", recio::Text<2>>("ABCD");
}

TEST_F(CompiledInput, RecordsOfAFileAreReadTheSame) {
    // The lines mix CR LF and LF ends, and NO2 stops before the second field begins.
    const std::string file = "O3       OZONE\r\nNO2\nCO       XX\r\n! comment\n";
    for (int pass = 0; pass < 2; ++pass) {
        recio::reset();
        write_file("L.LIS", file);
        ASSERT_EQ(recio::open(LIST, {.file = "L.LIS", .status = "OLD", .action = "READ"}), 0);
        std::string got;
        for (;;) {
            // Declared inside the loop so that values from the previous record cannot pass for
            // those of this one.
            recio::Text<8> a, b;
            const int16_t st = pass == 0 ? recio::read(LIST, recio::format<"(A8,1X,A8)">, a, b)
                                         : recio::read(LIST, recio::runtime("(A8,1X,A8)"), a, b);
            got += std::to_string(st) + "[" + std::string(a.view()) + "|" + std::string(b.view()) +
                   "]";
            // The status is appended before the loop ends, so the -1 of the end of the file is
            // part of the compared string.
            if (st != 0) break;
        }
        EXPECT_EQ(recio::close(LIST), 0);
        // A8 takes eight columns, 1X skips the ninth and the second A8 takes the rest. A short
        // record is no error: missing columns read as blanks. In the comment line the ninth column
        // is the final t, which is therefore skipped.
        EXPECT_EQ(got,
                  "0[O3      |OZONE   ]0[NO2     |        ]0[CO      |XX      ]"
                  "0[! commen|        ]-1[        |        ]")
            << pass;
    }
}

}  // namespace
