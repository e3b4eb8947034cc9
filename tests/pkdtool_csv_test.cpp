// The CSV reader of pkdtool, in-process: records and the lines they start on, quoting, the
// three line ends, a byte-order mark, blanks around fields and numbers, and the writer's
// fields read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/pkdtool/text/Csv.h"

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

}  // namespace
