// Tests of formatted and list-directed output: how items become characters, where records
// begin and end, and how the console (a carriage-control unit) differs from a disk file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "recio/Item.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "tests/support/recio_fixture.h"

namespace {

using recio::CONSOLE;
using recio::item;

constexpr int16_t DISK = 1;

class Output : public testing_support::RecioDir {
protected:
    void open_disk() { ASSERT_EQ(recio::open(DISK, {.file = "OUT.TXT", .status = "UNKNOWN"}), 0); }
    std::string close_disk() {
        EXPECT_EQ(recio::close(DISK), 0);
        return read_file("OUT.TXT");
    }
    // One formatted statement on a fresh disk file; returns the file's bytes.
    template <class... T>
    std::string disk(int16_t expect_status, const char* fmt, const T&... items) {
        open_disk();
        EXPECT_EQ(recio::write(DISK, recio::runtime(fmt), items...), expect_status) << fmt;
        return close_disk();
    }
    // One formatted statement on the console, then the console closed; returns stdout.
    template <class... T>
    std::string console(const char* fmt, const T&... items) {
        EXPECT_EQ(recio::write(CONSOLE, recio::runtime(fmt), items...), 0) << fmt;
        EXPECT_EQ(recio::close_all(), 0);
        return out();
    }
};

// ---------------------------------------------------------------- integers

struct IntCase {
    const char* fmt;
    int16_t value;
    const char* bytes;  // the record, without its CR LF
};

constexpr IntCase kIntCases[] = {
    {"(I1)", 10, "*"},          {"(I5)", -32768, "*****"},  // sign and five digits need six columns
    {"(I6)", -32768, "-32768"}, {"(I6)", 32767, " 32767"},
    {"(I6)", 0, "     0"},  // Iw writes at least one digit
    {"(I1)", 0, "0"},           {"(I1)", -1, "*"},
    {"(I2)", -1, "-1"},         {"(I6.3)", 7, "   007"},
    {"(I6.3)", -7, "  -007"},   {"(I4.3)", -7, "-007"},
    {"(I3.3)", -7, "***"},      {"(I6.3)", 12345, " 12345"},  // more significant digits than m
    {"(I6.0)", 0, "      "},  // m = 0 and the value 0: no digit at all
    {"(I3.0)", 5, "  5"},       {"(I5.5)", 0, "00000"},
    {"(I4.35)", 1, "****"},  // 35 digits do not fit; not an error
    {"(I7)", 123, "    123"},   {"('#XMAX',I6)", 90, "#XMAX    90"},
};

TEST_F(Output, IntegerFields) {
    for (const IntCase& c : kIntCases) {
        recio::reset();
        EXPECT_EQ(disk(0, c.fmt, c.value), std::string(c.bytes) + "\r\n")
            << c.fmt << " value " << c.value;
    }
}

TEST_F(Output, IntegerWithThirtyFiveDigitsIsWritten) {
    EXPECT_EQ(disk(0, "(I40.35)", int16_t(1)),
              std::string(5, ' ') + std::string(34, '0') + "1\r\n");
}

TEST_F(Output, MinimumDigitsOf36OrMoreIsStatus27) {
    for (const char* fmt : {"(I40.36)", "(I99.50)", "(A,I40.36)"}) {
        recio::reset();
        open_disk();
        int16_t st = std::string(fmt) == "(A,I40.36)"
                         ? recio::write(DISK, recio::runtime(fmt), "X", int16_t(1))
                         : recio::write(DISK, recio::runtime(fmt), int16_t(1));
        EXPECT_EQ(st, 27) << fmt;
        EXPECT_EQ(st, recio::DIGITS_TOO_LARGE);
        recio::close(DISK);
    }
}

// ---------------------------------------------------------------- characters

struct CharCase {
    const char* fmt;
    const char* text;
    const char* bytes;
};

constexpr CharCase kCharCases[] = {
    {"(A8)", "ABC", "     ABC"},
    {"(A8)", "ABCDEFGHIJKL", "ABCDEFGH"},
    {"(A8)", "ABCDEFGH", "ABCDEFGH"},
    {"(A1)", "XYZ", "X"},
    {"(A)", "AB  ", "AB  "},  // A writes the whole item, trailing blanks included
    {"(A)", "", ""},
    {"(3X,A)", "AB", "   AB"},
    {"(A,5X)", "AB", "AB"},            // a move at the end adds no trailing blanks
    {"(A,5X,'C')", "AB", "AB     C"},  // ...but a later character fills the gap
    {"(A,2X,3X)", "AB", "AB"},
    {"('It''s ',A)", "ok", "It's ok"},
    {"('''',A,'''')", "q", "'q'"},
    {"('a''''b',A)", "", "a''b"},
    {"(A,:,'tail')", "x", "x"},  // ':' stops when no items remain
    {"(A,'tail',:,'more')", "x", "xtail"},
    {"(2X,A,1X)", "x", "  x"},
};

TEST_F(Output, CharacterFieldsLiteralsAndMoves) {
    for (const CharCase& c : kCharCases) {
        recio::reset();
        EXPECT_EQ(disk(0, c.fmt, c.text), std::string(c.bytes) + "\r\n")
            << c.fmt << " item '" << c.text << "'";
    }
}

TEST_F(Output, OneLetterBlankTwoLetters) {
    EXPECT_EQ(disk(0, "(A1,1X,A)", "X", "YZ"), "X YZ\r\n");
}

TEST_F(Output, TextItemsAndArraysOfTexts) {
    recio::Text<4> t("AB");
    EXPECT_EQ(disk(0, "(A,'|')", t), "AB  |\r\n");
    recio::reset();
    recio::Text<3> names[2] = {recio::Text<3>("ABC"), recio::Text<3>("DE")};
    EXPECT_EQ(disk(0, "(2A4)", recio::array(names, 2)), " ABC DE \r\n");
}

TEST_F(Output, LiteralOnlyStatementAndEmptyStatement) {
    EXPECT_EQ(disk(0, "('only')"), "only\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "('X',:,A)"), "X\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(I2)"), "\r\n");  // no items: one empty record
    recio::reset();
    EXPECT_EQ(disk(0, "(5X)"), "\r\n");
}

// ---------------------------------------------------------------- records

TEST_F(Output, SlashEndsTheRecord) {
    EXPECT_EQ(disk(0, "(A,/,A)", "A", "B"), "A\r\nB\r\n");
    recio::reset();
    // The gap of 3X before '/' is not filled: nothing follows it in that record.
    EXPECT_EQ(disk(0, "(A,3X,/,A)", "A", "B"), "A\r\nB\r\n");
    recio::reset();
    // Items and '/' after the last item are still carried out.
    EXPECT_EQ(disk(0, "(A,/)", "A"), "A\r\n\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(A,'x'/'y',:,A)", "A"), "Ax\r\ny\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(A//A)", "A", "B"), "A\r\n\r\nB\r\n");
}

TEST_F(Output, ClosingLiteralAfterLastItem) {
    EXPECT_EQ(disk(0, "(A1,' %D1 ''',A8,I5,''' Data')", "1", "CO", int16_t(3)),
              "1 %D1 '      CO    3' Data\r\n");
}

TEST_F(Output, ColonStopsWithFourItemsAndContinuesWithFive) {
    const char* fmt = "(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')')";
    EXPECT_EQ(disk(0, fmt, int16_t(1), int16_t(2), "NO2", "label"), "1 %C2      NO2 label\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, fmt, int16_t(1), int16_t(2), "NO2", "label", int16_t(3)),
              "1 %C2      NO2 label (3)\r\n");
}

TEST_F(Output, RepeatCountsOnDescriptorsAndGroups) {
    EXPECT_EQ(disk(0, "(2A3)", "A", "B"), "  A  B\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(3I2)", int16_t(1), int16_t(2), int16_t(3)), " 1 2 3\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(3(A1,'-'))", "a", "b", "c"), "a-b-c-\r\n");
    recio::reset();
    // The group's third pass stops at its A1: no item remains for it.
    EXPECT_EQ(disk(0, "(3(A1,'-'))", "a", "b"), "a-b-\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(2(I2),'|',I2)", int16_t(1), int16_t(2), int16_t(3)), " 1 2| 3\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(2(A1,2(I1)))", "x", int16_t(1), int16_t(2), "y", int16_t(3), int16_t(4)),
              "x12y34\r\n");
    recio::reset();
    EXPECT_EQ(disk(0, "(2('<',2X,'>'))"), "<  ><  >\r\n");
}

TEST_F(Output, NineNestedGroupsWorkTenAreAnError) {
    EXPECT_EQ(disk(0, "((((((((((I1))))))))))", int16_t(7)), "7\r\n");
    EXPECT_EQ(disk(0, "(2(2(2(2(2(2(2(2(2('x'))))))))))"), std::string(512, 'x') + "\r\n");
    recio::reset();
    open_disk();
    int16_t st = recio::write(DISK, recio::runtime("(((((((((((I1)))))))))))"), int16_t(7));
    EXPECT_GT(st, 0);
    EXPECT_EQ(st, recio::TOO_MANY_GROUPS);
    recio::close(DISK);
}

TEST_F(Output, ReversionEndsTheRecordAndRestartsTheLastOuterGroup) {
    auto i = [](int v) { return static_cast<int16_t>(v); };
    // No group: reversion restarts the whole format.
    open_disk();
    EXPECT_EQ(recio::write_items(DISK, "(I2)", {item(i(1)), item(i(2)), item(i(3))}), 0);
    EXPECT_EQ(close_disk(), " 1\r\n 2\r\n 3\r\n");
    recio::reset();
    // Reversion goes to the group, and the group's repeat count applies again.
    open_disk();
    EXPECT_EQ(
        recio::write_items(DISK, "(A1,2(I2))",
                           {item("a"), item(i(1)), item(i(2)), item(i(3)), item(i(4)), item(i(5))}),
        0);
    EXPECT_EQ(close_disk(), "a 1 2\r\n 3 4\r\n 5\r\n");
    recio::reset();
    // With two outer groups the last one is the reversion point.
    open_disk();
    EXPECT_EQ(recio::write_items(DISK, "('H',2(I1),'M',3(I1))",
                                 {item(i(1)), item(i(2)), item(i(3)), item(i(4)), item(i(5)),
                                  item(i(6)), item(i(7)), item(i(8))}),
              0);
    EXPECT_EQ(close_disk(), "H12M345\r\n678\r\n");
    recio::reset();
    // An inner group is not a reversion point; its outer group is.
    open_disk();
    EXPECT_EQ(recio::write_items(DISK, "(A1,2(I1,(I1)))",
                                 {item("a"), item(i(1)), item(i(2)), item(i(3)), item(i(4)),
                                  item(i(5)), item(i(6)), item(i(7)), item(i(8))}),
              0);
    EXPECT_EQ(close_disk(), "a1234\r\n5678\r\n");
    recio::reset();
    // A literal after the group is written once per record.
    open_disk();
    EXPECT_EQ(recio::write_items(DISK, "(1X,(I1),'.')", {item(i(1)), item(i(2))}), 0);
    EXPECT_EQ(close_disk(), " 1.\r\n2.\r\n");
}

TEST_F(Output, ReversionThatRendersNothingIsAnError) {
    // The last: A renders "a", then reversion goes to the group ('X'), which has none.
    for (const char* fmt : {"('X')", "(1X)", "(A,('X'))"}) {
        recio::reset();
        open_disk();
        int16_t st = std::string(fmt) == "(A,('X'))"
                         ? recio::write(DISK, recio::runtime(fmt), "a", "b")
                         : recio::write(DISK, recio::runtime(fmt), "a");
        EXPECT_GT(st, 0) << fmt;
        EXPECT_EQ(st, recio::NO_DESCRIPTOR) << fmt;
        recio::close(DISK);
    }
}

// A format without groups is written in one pass over its nodes; the same format inside a
// group of repeat 1 takes the general walk. With no more items than descriptors the two
// must give the same bytes and status, on a disk file and on the console.
TEST_F(Output, FlatFormatsWriteAsTheGeneralWalk) {
    struct Case {
        const char* flat;
        const char* grouped;
        int items;  // how many of the items below are passed
    };
    const Case cases[] = {
        {"(A1,' %D1 ''',A8,I5,I2,''' ',A)", "(1(A1,' %D1 ''',A8,I5,I2,''' ',A))", 5},
        {"(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')')", "(1(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')'))",
         4},
        {"(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')')", "(1(I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')'))",
         2},
        {"('* ',A8/'TITLE ',A,': ',A)", "(1('* ',A8/'TITLE ',A,': ',A))", 3},
        {"('* ',A8/'TITLE ',A,': ',A)", "(1('* ',A8/'TITLE ',A,': ',A))", 0},
        {"(3X,A,2X,/,4X,I3,5X)", "(1(3X,A,2X,/,4X,I3,5X))", 2},
        {"(A2,I2.3,A)", "(1(A2,I2.3,A))", 3},
        {"(I3,A)", "(1(I3,A))", 2},  // item types that do not match: an error either way
    };
    for (const Case& c : cases) {
        for (int16_t unit : {DISK, CONSOLE}) {
            std::string bytes[2];
            int16_t status[2];
            for (int pass = 0; pass < 2; ++pass) {
                recio::reset();
                if (unit == DISK) open_disk();
                const std::size_t before = out().size();  // the console file goes on
                const char* fmt = pass == 0 ? c.flat : c.grouped;
                const int16_t one = 1, two = 22, three = 333;
                switch (c.items) {
                    case 0:
                        status[pass] = recio::write(unit, recio::runtime(fmt));
                        break;
                    case 2:
                        status[pass] = recio::write(unit, recio::runtime(fmt), one, "xy");
                        break;
                    case 3:
                        status[pass] =
                            recio::write(unit, recio::runtime(fmt), "ab", two, "long text");
                        break;
                    case 4:
                        status[pass] =
                            recio::write(unit, recio::runtime(fmt), one, two, "O3", "MOD");
                        break;
                    default:
                        status[pass] =
                            recio::write(unit, recio::runtime(fmt), "A", "O3", three, two, "Data");
                }
                if (unit == DISK) {
                    bytes[pass] = close_disk();
                } else {
                    recio::close_all();
                    bytes[pass] = out().substr(before);
                }
            }
            EXPECT_EQ(status[0], status[1]) << c.flat << " " << c.items;
            EXPECT_EQ(bytes[0], bytes[1]) << c.flat << " " << c.items;
        }
    }
}

TEST_F(Output, WideFieldsLongGapsAndFourByteIntegers) {
    const int32_t big = -2147483647 - 1;
    EXPECT_EQ(disk(0, "(I11)", big), "-2147483648\r\n");
    EXPECT_EQ(disk(0, "(I12)", int32_t{7}), "           7\r\n");
    EXPECT_EQ(disk(0, "(I80)", int16_t{-5}), std::string(78, ' ') + "-5\r\n");
    EXPECT_EQ(disk(0, "(40X,A)", "x"), std::string(40, ' ') + "x\r\n");
    // On the console the first blank of a gap is the control character.
    EXPECT_EQ(console("(3X,A)", "x"), "\r\n  x\r\n");
}

TEST_F(Output, WritingToAnUnformattedUnitIsAnError) {
    write_file("R.PKD", std::string("\xFD", 1));
    ASSERT_EQ(recio::open(2, {.file = "R.PKD", .status = "OLD", .form = "UNFORMATTED"}), 0);
    EXPECT_EQ(recio::write(2, "(A)", "x"), recio::WRONG_FORM);
    EXPECT_EQ(recio::print(2, "x"), recio::WRONG_FORM);
    EXPECT_EQ(recio::close(2), 0);
    EXPECT_EQ(read_file("R.PKD"), std::string("\xFD", 1));
}

TEST_F(Output, IntegerDescriptorForTextItemIsAnError) {
    open_disk();
    EXPECT_GT(recio::write(DISK, "(I5)", "text"), 0);
    EXPECT_GT(recio::write(DISK, "(A5)", int16_t(5)), 0);
    recio::close(DISK);
}

TEST_F(Output, RecordsFollowEachOtherAcrossStatements) {
    open_disk();
    EXPECT_EQ(recio::write(DISK, "(A)", "one"), 0);
    EXPECT_EQ(recio::print(DISK, "two"), 0);
    EXPECT_EQ(recio::write(DISK, "(I3)", int16_t(3)), 0);
    EXPECT_EQ(close_disk(), "one\r\ntwo\r\n  3\r\n");
}

TEST_F(Output, LongFormattedRecordsHaveNoLengthLimit) {
    std::string big(3000, 'q');
    open_disk();
    for (int k = 0; k < 50; ++k) EXPECT_EQ(recio::write(DISK, "(A,I5)", big, int16_t(k)), 0);
    std::string expect;
    for (int k = 0; k < 50; ++k) {
        char n[8];
        snprintf(n, sizeof n, "%5d", k);
        expect += big + n + "\r\n";
    }
    EXPECT_EQ(close_disk(), expect);
}

// ---------------------------------------------------------------- list-directed

TEST_F(Output, ListDirectedOnDiskAndConsole) {
    open_disk();
    EXPECT_EQ(recio::print(DISK, "ABC"), 0);
    EXPECT_EQ(close_disk(), "ABC\r\n");
    EXPECT_EQ(recio::print(CONSOLE, "ABC"), 0);
    EXPECT_EQ(out(), "\r\nABC");  // written through at the record's end, before any close
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "\r\nABC\r\n");
}

TEST_F(Output, ListDirectedItemsFollowWithoutSeparator) {
    open_disk();
    EXPECT_EQ(recio::print(DISK, "File = ", "123A", ".SPL created."), 0);
    EXPECT_EQ(close_disk(), "File = 123A.SPL created.\r\n");
}

TEST_F(Output, ListDirectedIntegersUseI7) {
    open_disk();
    EXPECT_EQ(recio::print(DISK, int16_t(5)), 0);
    EXPECT_EQ(recio::print(DISK, int16_t(-32768), int16_t(32767), "x"), 0);
    EXPECT_EQ(recio::print(DISK, "n=", int16_t(0)), 0);
    EXPECT_EQ(close_disk(), "      5\r\n -32768  32767x\r\nn=      0\r\n");
    EXPECT_EQ(recio::print(CONSOLE, int16_t(12)), 0);
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "\r\n     12\r\n");
}

TEST_F(Output, ListDirectedEmptyStatement) {
    open_disk();
    EXPECT_EQ(recio::print(DISK), 0);
    EXPECT_EQ(close_disk(), "\r\n");
    EXPECT_EQ(recio::print(CONSOLE), 0);
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "\r\n\r\n");
}

TEST_F(Output, ConsoleWrapAt61Versus60Characters) {
    std::string name60(60, 'N'), name61(61, 'M');
    EXPECT_EQ(recio::print(CONSOLE, "File = ", name60, ".SPL created."), 0);
    EXPECT_EQ(recio::print(CONSOLE, "File = ", name61, ".SPL created."), 0);
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "\r\nFile = " + name60 + ".SPL created." +  //
                         "\r\nFile = " + name61 + "\r\n.SPL created." + "\r\n");
}

TEST_F(Output, DiskWrapAtEightyColumns) {
    std::string name60(60, 'N'), name61(61, 'M');
    open_disk();
    EXPECT_EQ(recio::print(DISK, "File = ", name60, ".SPL created."), 0);  // 80 columns
    EXPECT_EQ(recio::print(DISK, "File = ", name61, ".SPL created."), 0);  // 81: wraps
    EXPECT_EQ(close_disk(),
              "File = " + name60 + ".SPL created.\r\nFile = " + name61 + "\r\n.SPL created.\r\n");
}

TEST_F(Output, ElementWiderThanTheLineIsNeverSplit) {
    std::string s100(100, 'x'), s79(79, 'y');
    open_disk();
    EXPECT_EQ(recio::print(DISK, s100), 0);             // first element: one record
    EXPECT_EQ(recio::print(DISK, "AB", s100, "C"), 0);  // not first: a record of its own
    EXPECT_EQ(recio::print(DISK, "A", s79), 0);         // exactly 80
    EXPECT_EQ(close_disk(), s100 + "\r\nAB\r\n" + s100 + "\r\nC\r\nA" + s79 + "\r\n");
    EXPECT_EQ(recio::print(CONSOLE, s100), 0);
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "\r\n" + s100 + "\r\n");
}

TEST_F(Output, ListDirectedIntegersWrapOnTheConsole) {
    auto i = [](int v) { return static_cast<int16_t>(v); };
    // Eleven I7 fields fit in 80 columns after the control blank; the twelfth wraps.
    EXPECT_EQ(recio::print_items(CONSOLE, {item(i(1)), item(i(2)), item(i(3)), item(i(4)),
                                           item(i(5)), item(i(6)), item(i(7)), item(i(8)),
                                           item(i(9)), item(i(10)), item(i(11)), item(i(12))}),
              0);
    EXPECT_EQ(recio::close_all(), 0);
    std::string line;
    for (int k = 1; k <= 11; ++k) {
        char n[8];
        snprintf(n, sizeof n, "%7d", k);
        line += n;
    }
    EXPECT_EQ(out(), "\r\n" + line + "\r\n     12\r\n");
}

// ---------------------------------------------------------------- carriage control

struct ControlCase {
    const char* fmt;
    const char* bytes;  // on the console, the final CR LF of the close included
};

constexpr ControlCase kControlCases[] = {
    {"(' TEXT')", "\r\nTEXT\r\n"},
    {"('0TEXT')", "\r\n\nTEXT\r\n"},
    {"('1TEXT')", "\r\n\fTEXT\r\n"},
    {"('+TEXT')", "\rTEXT\r\n"},
    {"('2TEXT')", "\r\n\n\nTEXT\r\n"},
    {"('9TEXT')", "\r\n\n\n\n\n\n\n\n\n\nTEXT\r\n"},
    {"('&TEXT')", "TEXT\r\n"},
    {"('XTEXT')", "\r\nTEXT\r\n"},    // any other character: an ordinary line advance
    {"(1X,'TEXT')", "\r\nTEXT\r\n"},  // the gap's blank is the control character
    {"('A'/'BC')", "\r\n\r\nC\r\n"},
    {"('A'/)", "\r\n\r\n\r\n"},  // a record without any character writes CR LF
    {"(2X)", "\r\n\r\n"},
};

TEST_F(Output, CarriageControlOnTheConsole) {
    for (const ControlCase& c : kControlCases) {
        recio::reset();
        std::string before = out();
        EXPECT_EQ(recio::write(CONSOLE, recio::runtime(c.fmt)), 0) << c.fmt;
        EXPECT_EQ(recio::close_all(), 0);
        EXPECT_EQ(out().substr(before.size()), c.bytes) << c.fmt;
    }
}

TEST_F(Output, FormattedItemsOnTheConsole) {
    EXPECT_EQ(console("(A,I3)", " Count", int16_t(7)), "\r\nCount  7\r\n");
}

TEST_F(Output, ConsoleFinalLineEndOnlyAfterAWrite) {
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(recio::print(CONSOLE, "a"), 0);
    EXPECT_EQ(recio::print(CONSOLE, "b"), 0);
    EXPECT_EQ(out(), "\r\na\r\nb");
    EXPECT_EQ(recio::close_all(), 0);
    EXPECT_EQ(out(), "\r\na\r\nb\r\n");
}

TEST_F(Output, DeviceNameGetsCarriageControl) {
    ASSERT_EQ(recio::open(3, {.file = "CON"}), 0);
    EXPECT_EQ(recio::print(3, "dev"), 0);
    EXPECT_EQ(recio::close(3), 0);
    EXPECT_EQ(out(), "\r\ndev\r\n");
    EXPECT_FALSE(exists("CON"));
}

}  // namespace
