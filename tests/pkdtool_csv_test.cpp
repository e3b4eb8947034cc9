// The CSV reader of pkdtool, in-process: records and the lines they start on, quoting, the
// three line ends, a byte-order mark, blanks around fields and numbers, and the writer's
// fields read back.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pkdtool/numbers/Comparison.h"
#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/Decimal.h"

namespace {

using pkdtool::csv_records;
using pkdtool::CsvRecord;

struct Want {
    int line;
    std::vector<std::string> fields;
    std::string error;
};

void expect_records(const std::string& text, const std::vector<Want>& want) {
    const std::vector<CsvRecord> got = csv_records(text);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(got[i].line, want[i].line);
        EXPECT_EQ(got[i].fields, want[i].fields);
        EXPECT_EQ(got[i].error, want[i].error);
    }
}

// Fields, line ends and the line each record starts on.
TEST(CsvReader, RecordsAndTheirLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Want> records;
    };
    const Case cases[] = {
        {"nothing", "", {}},
        {"empty lines only", "\r\n\n\r", {}},
        {"CR LF", "a,b\r\n1,2\r\n", {{1, {"a", "b"}, ""}, {2, {"1", "2"}, ""}}},
        {"LF", "a,b\n1,2\n", {{1, {"a", "b"}, ""}, {2, {"1", "2"}, ""}}},
        {"CR", "a,b\r1,2\r", {{1, {"a", "b"}, ""}, {2, {"1", "2"}, ""}}},
        {"mixed line ends",
         "a\r\nb\nc\rd",
         {{1, {"a"}, ""}, {2, {"b"}, ""}, {3, {"c"}, ""}, {4, {"d"}, ""}}},
        {"no line end at the end", "a,b", {{1, {"a", "b"}, ""}}},
        {"LF CR is two line ends", "a\n\rb", {{1, {"a"}, ""}, {3, {"b"}, ""}}},
        {"empty lines are counted", "a\n\n\r\n\rb\n", {{1, {"a"}, ""}, {5, {"b"}, ""}}},
        {"empty fields",
         ",,\r\na,\r\n,b",
         {{1, {"", "", ""}, ""}, {2, {"a", ""}, ""}, {3, {"", "b"}, ""}}},
        {"blanks are part of a field",
         " a , b \r\n\t1\t",
         {{1, {" a ", " b "}, ""}, {2, {"\t1\t"}, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_records(c.text, c.records);
    }
}

// A quoted field holds commas, doubled quotes and line ends of any kind; the lines it
// spans are counted for the records after it. A quote out of place spoils its record only.
TEST(CsvReader, QuotedFields) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Want> records;
    };
    const Case cases[] = {
        {"a comma", "\"a,b\",c", {{1, {"a,b", "c"}, ""}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"", {{1, {"say \"hi\"", "\""}, ""}}},
        {"empty quoted", "\"\",\"\"\r\n", {{1, {"", ""}, ""}}},
        {"CR LF inside", "\"x\r\ny\",2\r\nz", {{1, {"x\r\ny", "2"}, ""}, {3, {"z"}, ""}}},
        {"LF inside", "\"x\ny\n\",2\nz", {{1, {"x\ny\n", "2"}, ""}, {4, {"z"}, ""}}},
        {"CR inside", "\"x\ry\"\rz", {{1, {"x\ry"}, ""}, {3, {"z"}, ""}}},
        {"quoted last field, no line end", "a,\"b\"", {{1, {"a", "b"}, ""}}},
        {"not closed", "a\r\n\"b,c\r\nd", {{1, {"a"}, ""}, {2, {}, "quoted field not closed"}}},
        {"text after the closing quote",
         "\"a\"b,c\r\nd",
         {{1, {}, "text after a closing quote"}, {2, {"d"}, ""}}},
        {"blank after the closing quote",
         "\"a\" ,c\nd",
         {{1, {}, "text after a closing quote"}, {2, {"d"}, ""}}},
        {"quote inside an unquoted field",
         "ab\"c\",d\ne",
         {{1, {}, "quote inside an unquoted field"}, {2, {"e"}, ""}}},
        {"bad record in the middle",
         "a\n1\"\n2",
         {{1, {"a"}, ""}, {2, {}, "quote inside an unquoted field"}, {3, {"2"}, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_records(c.text, c.records);
    }
}

// A byte-order mark, as spreadsheet programs write at the start of a UTF-8 file, belongs to
// no field; anywhere else its bytes are data.
TEST(CsvReader, AByteOrderMarkAtTheStartIsNoData) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        std::vector<Want> records;
    };
    const Case cases[] = {
        {"before the header",
         bom + "minutes,O3\r\n0,1\r\n",
         {{1, {"minutes", "O3"}, ""}, {2, {"0", "1"}, ""}}},
        {"before a quoted field", bom + "\"minutes\",O3", {{1, {"minutes", "O3"}, ""}}},
        {"before an empty line", bom + "\r\na", {{2, {"a"}, ""}}},
        {"alone", bom, {}},
        {"in a later field", "a," + bom + "b", {{1, {"a", bom + "b"}, ""}}},
        {"twice", bom + bom + "a", {{1, {bom + "a"}, ""}}},
        {"only its first bytes",
         "\xEF\xBB"
         "a",
         {{1,
           {"\xEF\xBB"
            "a"},
           ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_records(c.text, c.records);
    }
}

// A number field: blanks and tabs around a decimal number; anything else is no number.
TEST(CsvReader, NumberFields) {
    struct Case {
        std::string field;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0", true, 0},         {"12", true, 12},      {" 2.5 ", true, 2.5},
        {"+4", true, 4},        {" +4.5e1", true, 45}, {".5", true, 0.5},
        {"5.", true, 5},        {"1e-9", true, 1e-9},  {"-1.5E+9", true, -1.5e9},
        {"1e308", true, 1e308}, {"", false, 0},        {"   ", false, 0},
        {"+", false, 0},        {"-", false, 0},       {"+-1", false, 0},
        {"++1", false, 0},      {"1 2", false, 0},     {"1,5", false, 0},
        {"1e", false, 0},       {"0x10", false, 0},    {"ten", false, 0},
        {"1e400", false, 0},    {"\t7 \t", true, 7},   {"1\t2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.field + "'");
        double v = -999;
        EXPECT_EQ(pkdtool::csv_number(c.field, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// The writer quotes what needs it, and its fields read back as they were.
TEST(CsvWriter, FieldsReadBackAsWritten) {
    const std::vector<std::string> fields = {"plain", "",     "a,b",   "say \"x\"", "two\r\nlines",
                                             "lf\n",  "cr\r", " pad ", "\"",        "\xC3\xA9"};
    pkdtool::OutputBuffer out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        pkdtool::csv_text(out, fields[i]);
    }
    pkdtool::csv_end(out);
    pkdtool::csv_int(out, -32768);
    out += ',';
    pkdtool::csv_real(out, 1.1f);
    out += ',';
    pkdtool::csv_real(out, -3.4028235e38f);
    pkdtool::csv_end(out);

    const std::vector<CsvRecord> back = csv_records(out.view());
    ASSERT_EQ(back.size(), 2u) << out.view();
    EXPECT_EQ(back[0].error, "");
    EXPECT_EQ(back[0].fields, fields);
    EXPECT_EQ(back[1].line, 5);  // the first record spans three line ends
    ASSERT_EQ(back[1].fields.size(), 3u);
    double v = 0;
    EXPECT_TRUE(pkdtool::csv_number(back[1].fields[0], v));
    EXPECT_EQ(v, -32768);
    EXPECT_TRUE(pkdtool::csv_number(back[1].fields[1], v));
    EXPECT_EQ(static_cast<float>(v), 1.1f);
    EXPECT_TRUE(pkdtool::csv_number(back[1].fields[2], v));
    EXPECT_EQ(static_cast<float>(v), -3.4028235e38f);
}

// The shortest text of a 4-byte real is what std::to_chars writes, to the byte, and the
// number measured_value makes of a real is the one decimal_number reads from that text:
// the ends of the fast form's range, powers of two, whole numbers around the switch to the
// scientific form, the neighbours of short decimals (where the interval of a real ends),
// halves, and random reals of every bit pattern and of the fast form's range.
TEST(CsvWriter, ShortestRealsAreTheTextsOfToChars) {
    std::vector<float> reals = {
        0.0F,   -0.0F,      1e-3F,       9.99999e-4F, 0.1F,        0.3F,          1.0F,
        1.5F,   2.0F,       3.1990001F,  1.0009999F,  99999.0F,    100000.0F,     123456.0F,
        1e6F,   8388607.5F, 16777215.0F, 16777216.0F, 16777218.0F, 3.4028235e38F, 1.17549435e-38F,
        1e-45F, NAN,        INFINITY,    -INFINITY};
    const auto around = [&](float v) {
        for (int step = -3; step <= 3; ++step) {
            const auto bits =
                static_cast<uint32_t>(static_cast<int64_t>(std::bit_cast<uint32_t>(v)) + step);
            reals.push_back(std::bit_cast<float>(bits));
        }
    };
    for (int p = 0; p <= 8; ++p)
        for (int k = 1; k <= 2000; k += (k < 100 ? 1 : 37))
            around(static_cast<float>(k / std::pow(10.0, p)));
    for (int e = -10; e <= 24; ++e) around(std::ldexp(1.0F, e));
    std::mt19937 gen(33);
    for (int i = 0; i < 300000; ++i) {
        reals.push_back(std::bit_cast<float>(static_cast<uint32_t>(gen())));
        reals.push_back(std::uniform_real_distribution<float>(1e-3F, 16777216.0F)(gen));
        reals.push_back(std::uniform_real_distribution<float>(1e-3F, 100.0F)(gen));
    }
    std::size_t differing = 0;
    for (const float v : reals) {
        for (const float r : {v, -v}) {
            char want[32];
            const char* const want_end = std::to_chars(want, want + 16, r).ptr;
            pkdtool::OutputBuffer out;
            pkdtool::csv_real(out, r);
            const std::string_view text(want, static_cast<std::size_t>(want_end - want));
            if (out.view() != text && differing++ < 10)
                ADD_FAILURE() << std::bit_cast<uint32_t>(r) << ": " << out.view() << " for "
                              << text;
            if (!std::isfinite(r)) continue;
            double read = 0;
            ASSERT_TRUE(pkdtool::decimal_number(text, read)) << text;
            if (std::bit_cast<uint64_t>(pkdtool::measured_value(r)) !=
                    std::bit_cast<uint64_t>(read) &&
                differing++ < 10)
                ADD_FAILURE() << "measured_value of " << text;
        }
    }
    EXPECT_EQ(differing, 0u);
}

// Cell texts of every form a results file may hold: short and long numbers, signs, points,
// exponents at and past the exact range, blanks and tabs, and what is no number at all.
std::vector<std::string> cell_texts() {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "+0",
                                      "12",
                                      "0.5",
                                      "5.",
                                      ".5",
                                      "-.25e+2",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "1e-23",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.1234567890123456789",
                                      "00000000000000000001",
                                      "1.5e",
                                      "1.5e+",
                                      "e5",
                                      ".",
                                      "-",
                                      "+",
                                      "+-1",
                                      "-+1",
                                      "++1",
                                      "1..2",
                                      "1.2.3",
                                      " 2.5 ",
                                      "\t7 \t",
                                      "1 2",
                                      "1\t2",
                                      "nan",
                                      "inf",
                                      "-Infinity",
                                      "0x10",
                                      "1e0005",
                                      "1e1000",
                                      "1e308",
                                      "1e400",
                                      "4.9e-324",
                                      "-13.696858819293315",
                                      "2.5E-7",
                                      "  -3",
                                      "- 3",
                                      "3x",
                                      "",
                                      " ",
                                      "\t",
                                      std::string("1\0", 2)};
    std::mt19937 gen(33);
    const auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + gen() % 10);
        return d;
    };
    for (int i = 0; i < 4000; ++i) {
        std::string t = gen() % 4 == 0 ? " " : "";
        if (gen() % 3 == 0) t += gen() % 2 ? "-" : "+";
        t += digits(static_cast<int>(gen() % 12));
        if (gen() % 2) t += "." + digits(static_cast<int>(gen() % 12));
        if (gen() % 3 == 0)
            t += std::string(gen() % 2 ? "e" : "E") + (gen() % 2 ? "-" : "") +
                 std::to_string(gen() % 30);
        if (gen() % 4 == 0) t += "\t";
        texts.push_back(t);
    }
    return texts;
}

// Where short_decimal reads a cell to its end, it reads the number csv_number reads there, to
// the bit.
TEST(CsvReader, ShortNumbersAreTheNumbersOfTheFieldReader) {
    std::size_t taken = 0;
    for (const std::string& t : cell_texts()) {
        SCOPED_TRACE("'" + t + "'");
        for (const char* after : {",", "\r\n", ""}) {
            const std::string text = t + after;
            double fast = 0, plain = 0;
            // Where the number read does not end the cell, the cell is left to csv_number.
            const char* stop = pkdtool::short_decimal(text.c_str(), fast);
            if (!stop || (*stop != ',' && *stop != '\r' && stop != text.c_str() + text.size()))
                continue;
            ++taken;
            EXPECT_EQ(stop, text.c_str() + t.size());
            ASSERT_TRUE(pkdtool::csv_number(t, plain));
            EXPECT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(plain));
        }
    }
    EXPECT_GT(taken, 3000u);  // the common forms are read in the one pass
}

// What read_model_text says and takes of a text, its rows taken in one pass or field by field.
struct TableRead {
    bool ok = false;
    std::string said;
    pkdtool::ModelTable table;
};
TableRead read_text(const std::string& text, bool short_rows) {
    TableRead r;
    std::ostringstream err;
    std::streambuf* const was = std::cerr.rdbuf(err.rdbuf());
    r.ok = pkdtool::read_model_text(text, "r.csv", r.table, "plot", short_rows);
    std::cerr.rdbuf(was);
    r.said = err.str();
    return r;
}

void expect_same_reading(const std::string& text) {
    const TableRead fast = read_text(text, true), plain = read_text(text, false);
    EXPECT_EQ(fast.ok, plain.ok);
    EXPECT_EQ(fast.said, plain.said);
    EXPECT_EQ(fast.table.names, plain.table.names);
    const auto bits = [](std::span<const double> v) {
        std::vector<uint64_t> b;
        for (double d : v) b.push_back(std::bit_cast<uint64_t>(d));
        return b;
    };
    EXPECT_EQ(bits(fast.table.minutes), bits(plain.table.minutes));
    ASSERT_EQ(fast.table.columns.size(), plain.table.columns.size());
    for (std::size_t c = 0; c < fast.table.columns.size(); ++c)
        EXPECT_EQ(bits(fast.table.columns[c]), bits(plain.table.columns[c])) << "column " << c;
}

// Each row's values stay at its row however the columns were given room: from the line feeds
// counted, or grown row by row where the lines end in CR alone or a quote makes every record go
// through the field reader, across the sizes they grow at.
TEST(CsvReader, RowsKeepTheirValuesWhateverTheRoomFirstGiven) {
    for (const std::string end : {"\n", "\r\n", "\r"})
        for (const bool quoted : {false, true})
            for (const int rows : {1, 63, 64, 65, 200}) {
                SCOPED_TRACE(::testing::Message() << "line end " << (end == "\r" ? "CR" : "LF")
                                                  << (quoted ? ", quoted" : "") << ", " << rows);
                std::string text = (quoted ? "minutes,\"A\",B" : "minutes,A,B") + end;
                for (int r = 0; r < rows; ++r)
                    text += std::to_string(r) + "," + std::to_string(r) + ".5," +
                            (r % 3 ? std::to_string(-r) : "") + end;
                const TableRead got = read_text(text, true);
                ASSERT_TRUE(got.ok) << got.said;
                ASSERT_EQ(got.table.minutes.size(), static_cast<std::size_t>(rows));
                ASSERT_EQ(got.table.columns.size(), 2u);
                for (int r = 0; r < rows; ++r) {
                    EXPECT_EQ(got.table.minutes[r], r);
                    EXPECT_EQ(got.table.columns[0][r], r + 0.5);
                    if (r % 3)
                        EXPECT_EQ(got.table.columns[1][r], -r);
                    else
                        EXPECT_TRUE(std::isnan(got.table.columns[1][r]));
                }
            }
}

// A results file reads the same, every warning included, whether its rows of numbers are taken
// in one pass or field by field: rows with cells of every form, rows of too few and too many
// fields, the three line ends and empty lines, rows out of order and times given again, and
// files at and past the cell limit.
TEST(CsvReader, RowsInOnePassReadAsFieldByField) {
    const std::vector<std::string> cells = cell_texts();
    std::mt19937 gen(7);
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(std::string("line end ") + (end[0] == '\n' ? "LF" : end[1] ? "CR LF" : "CR"));
        std::string text = std::string("minutes,A,B,C") + end;
        for (int r = 0; r < 3000; ++r) {
            const int n = gen() % 20 == 0 ? static_cast<int>(gen() % 6) : 4;  // fields
            for (int f = 0; f < n; ++f) {
                if (f) text += ',';
                text += gen() % 3 == 0
                            ? cells[gen() % cells.size()]
                            : std::to_string(gen() % 1000) + "." + std::to_string(gen() % 100);
            }
            text += end;
            if (gen() % 50 == 0) text += end;  // an empty line
        }
        expect_same_reading(text);
        expect_same_reading(text.substr(0, text.size() - 1));  // the last line cut short
    }
    expect_same_reading("minutes\n10\n0\n5\n5\n");
    expect_same_reading("minutes,A\n10,1\n0,2\n10,3\n");
    for (const int rows : {499999, 500000, 500001}) {  // 2 cells a row, the header's 2 among them
        std::string text = "minutes,A\n";
        for (int r = 0; r < rows - 1; ++r) text += std::to_string(r) + ",1.5\n";
        expect_same_reading(text);
    }
}

}  // namespace
