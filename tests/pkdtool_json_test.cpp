// The JSON reader and writer of pkdtool, in-process: numbers kept as their literal, strings
// and their escapes as UTF-8 bytes, the line of each value, the errors with the line and
// the member they are in, and the writer's text read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pkdtool/text/Json.h"

namespace {

using pkdtool::Json;
using pkdtool::parse_json;

// Numbers keep their text exactly, however long; what the grammar refuses names the text.
TEST(JsonReader, NumbersKeepTheirLiteralOrAreRefusedByTheGrammar) {
    // A row's literal decides what is expected of it: text there means the document is read and
    // keeps exactly that text, while an empty literal means it is refused with the given error.
    // Empty can serve as the mark because no JSON number has an empty text.
    struct Case {
        std::string doc;
        std::string literal;  // empty: refused with error
        std::string error;
    };
    // Forty digits are more than a 64-bit integer or a double can hold exactly, so a reader that
    // converted the number and printed it again would fail the comparison of texts.
    const std::string digits40(40, '7');
    const Case cases[] = {
        {"0", "0", ""},
        {"-0", "-0", ""},
        {"  12\n", "12", ""},
        {"-3.25", "-3.25", ""},
        {"1e9", "1e9", ""},
        {"1E-9", "1E-9", ""},
        {"2.5e+10", "2.5e+10", ""},
        {"0.000000000000000000000001", "0.000000000000000000000001", ""},
        {digits40, digits40, ""},
        {"-" + digits40 + ".5e-400", "-" + digits40 + ".5e-400", ""},
        {"01", "", "line 1: bad number 01: a leading zero"},
        {"-01.5", "", "line 1: bad number -01.5: a leading zero"},
        {"-", "", "line 1: bad number -"},
        {"1.", "", "line 1: bad number 1."},
        {"1.e5", "", "line 1: bad number 1.e5"},
        {"1e", "", "line 1: bad number 1e"},
        {"1e+", "", "line 1: bad number 1e+"},
        {"1.2.3", "", "line 1: bad number 1.2.3"},
        {"1e5e5", "", "line 1: bad number 1e5e5"},
        {"1-2", "", "line 1: bad number 1-2"},
        {"--1", "", "line 1: bad number --1"},
        {"+1", "", "line 1: unexpected text '+1'"},
        {".5", "", "line 1: unexpected text '.5'"},
        {"0x10", "", "line 1: text after the end of the document"},
        {"\n\n12 13", "", "line 3: text after the end of the document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        std::string error;
        const std::optional<Json> v = parse_json(c.doc, error);
        if (c.literal.empty()) {
            EXPECT_FALSE(v);
            EXPECT_EQ(error, c.error);
            // A refused document leaves v empty, so the checks below, which look inside it, must
            // not be reached.
            continue;
        }
        // ASSERT rather than EXPECT, since the next lines dereference v; a failure here ends the
        // test and the later rows are not tried.
        ASSERT_TRUE(v) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(v->type, Json::Type::Number);
        EXPECT_EQ(v->text, c.literal);
    }
}

// Each escape gives its bytes; a \u pair of surrogates gives the one character above U+FFFF;
// what is no escape, no pair or no UTF-8 is refused.
TEST(JsonReader, StringsAndTheirEscapesAreUtf8) {
    // Here the error decides between the two outcomes, not the expected value as in the number
    // table: an empty string is a valid result, so an empty utf8 can't stand for a refusal.
    struct Case {
        const char* name;
        std::string doc;
        std::string utf8;
        std::string error;  // empty: accepted, giving utf8
    };
    const Case cases[] = {
        {"plain", "\"abc\"", "abc", ""},
        {"empty", "\"\"", "", ""},
        {"quote and backslash", R"("a\"b\\c")", "a\"b\\c", ""},
        {"solidus", R"("a\/b")", "a/b", ""},
        {"one-letter escapes", R"("\b\f\n\r\t")", "\b\f\n\r\t", ""},
        {"\\u of ASCII, either case", R"("\u0041\u006a\u006A")", "Ajj", ""},
        {"\\u of a zero", R"("a\u0000b")", std::string("a\0b", 3), ""},
        {"\\u of two bytes", R"("\u00e9\u00FF")", "\xC3\xA9\xC3\xBF", ""},
        {"\\u of three bytes", R"("\u20AC\uffff")", "\xE2\x82\xAC\xEF\xBF\xBF", ""},
        {"surrogate pair", R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80", ""},
        {"the last pair", R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF", ""},
        {"raw UTF-8 as it is", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
        {"DEL is no control character", "\"\x7F\"", "\x7F", ""},
        {"unknown escape", R"("\x41")", "", "line 1: bad escape \\x"},
        {"escaped apostrophe", R"("\'")", "", "line 1: bad escape \\'"},
        {"\\U", R"("\U0041")", "", "line 1: bad escape \\U"},
        {"\\u of three digits", R"("\u004")", "", "line 1: bad \\u escape"},
        {"\\u of a non-digit", R"("\u00G1")", "", "line 1: bad \\u escape"},
        {"\\u cut by the end", R"("\u00)", "", "line 1: bad \\u escape"},
        {"lone low surrogate", R"("\uDC00")", "", "line 1: \\u escape of a lone low surrogate"},
        {"lone high surrogate", R"("\uD83D")", "", "line 1: lone surrogate"},
        {"high surrogate, then a letter", R"("\uD83Dx")", "", "line 1: lone surrogate"},
        {"high surrogate, then no low", R"("\uD83D\u0041")", "", "line 1: lone surrogate"},
        {"two high surrogates", R"("\uD83D\uD83D")", "", "line 1: lone surrogate"},
        {"high surrogate, then a bad \\u", R"("\uD83D\u12")", "", "line 1: lone surrogate"},
        {"raw control character", "\"a\x01\"", "",
         "line 1: raw control character in a string (write \\u0001)"},
        {"raw line end", "\"a\nb\"", "",
         "line 1: raw control character in a string (write \\u000a)"},
        {"no closing quote", "\"abc", "", "line 1: string without its closing quote"},
        {"ends in a backslash", "\"abc\\", "", "line 1: string without its closing quote"},
        {"a lone continuation byte", "\"\x80\"", "", "line 1: a string that is not UTF-8"},
        {"a lead byte cut short", "\"\xC3\"", "", "line 1: a string that is not UTF-8"},
        {"a lead byte at the end", "\"\xE2\x82", "", "line 1: a string that is not UTF-8"},
        {"an overlong form", "\"\xC0\xAF\"", "", "line 1: a string that is not UTF-8"},
        {"an overlong three-byte form", "\"\xE0\x80\xAF\"", "",
         "line 1: a string that is not UTF-8"},
        {"a surrogate in UTF-8", "\"\xED\xA0\x80\"", "", "line 1: a string that is not UTF-8"},
        {"above U+10FFFF", "\"\xF4\x90\x80\x80\"", "", "line 1: a string that is not UTF-8"},
        {"a byte FF", "\"\xFF\"", "", "line 1: a string that is not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Json> v = parse_json(c.doc, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(v);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(v) << error;
        EXPECT_EQ(v->type, Json::Type::String);
        // Both sides are std::string, so the comparison goes by length and the row with a zero
        // byte is checked to its last character, not just up to the zero.
        EXPECT_EQ(v->text, c.utf8);
    }
}

// An error names the line it is found on and, inside the value of a member, the innermost
// member; an error of the document's structure names no member.
TEST(JsonReader, ErrorsNameTheirLineAndMember) {
    struct Case {
        const char* name;
        std::string doc;
        std::string error;
    };
    // Text quoted in a message has its control characters shown as '?': the line end after nul
    // gives 'nul?}' and the key U+0001 gives "?". The name in a message follows the nesting: it is
    // inner inside outer, then c once the object of a is closed. An error within a member's name
    // has no member to tell yet. A raw line end in a string is reported on the line it ends, not
    // the next.
    const Case cases[] = {
        {"empty document", "", "line 1: unexpected end of the document"},
        {"blanks only", " \n\t\r\n", "line 3: unexpected end of the document"},
        {"a value on line 3", "{\n  \"a\": 1,\n  \"b\": nul\n}",
         "line 3: b: unexpected text 'nul?}'"},
        {"the innermost member", "{\"outer\": {\"inner\": [1, 2, x]}}",
         "line 1: inner: unexpected text 'x]}}'"},
        {"the member after a nested one", "{\"a\": {\"b\": 1},\n\"c\": -}",
         "line 2: c: bad number -"},
        {"a member's array item", "{\"values\": [\n1,\n2,\n01]}",
         "line 4: values: bad number 01: a leading zero"},
        {"an escape in a member name's value", "{\"t\": \"\\q\"}", "line 1: t: bad escape \\q"},
        {"an escape in a member name", "{\"\\q\": 1}", "line 1: bad escape \\q"},
        {"a line end inside a string's lines", "[\n\"a\",\n\"b\n\"]",
         "line 3: raw control character in a string (write \\u000a)"},
        {"CR LF line ends count once", "{\r\n\"a\":\r\n tru}", "line 3: a: unexpected text 'tru}'"},
        {"a key twice", "{\"a\": 1,\n \"a\": 2}", "line 2: member \"a\" given twice"},
        {"a key twice, its bytes cut", "{\"\\u0001\": 1, \"\\u0001\": 2}",
         "line 1: member \"?\" given twice"},
        {"no member name", "{\n1: 2}", "line 2: member name expected"},
        {"a trailing comma in an object", "{\"a\": 1,}", "line 1: member name expected"},
        {"no colon", "{\"a\" 1}", "line 1: ':' expected after a member name"},
        {"no comma in an object", "{\"a\": 1 \"b\": 2}",
         "line 1: ',' or '}' expected in an object"},
        {"no comma in an array", "{\"a\": [1\n2]}", "line 2: ',' or ']' expected in an array"},
        {"an array without its end", "[1, 2", "line 1: ',' or ']' expected in an array"},
        {"a trailing comma in an array", "[1,\n]", "line 2: unexpected text ']'"},
        {"an object without its end", "{\"a\": 1", "line 1: ',' or '}' expected in an object"},
        {"a second document", "{}\n{}", "line 2: text after the end of the document"},
        {"a misspelt literal", "[true, fals]", "line 1: unexpected text 'fals]'"},
        {"a literal in capitals", "[NULL]", "line 1: unexpected text 'NULL]'"},
        {"nested too deeply", std::string(1000, '[') + std::string(1000, ']'),
         "line 1: nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text left in error must be replaced, not kept or added to; the exact comparison
        // below would show either.
        std::string error = "left from before";
        EXPECT_FALSE(parse_json(c.doc, error));
        EXPECT_EQ(error, c.error);
    }
}

// Each value records the line it starts on; nesting deep enough for any description is read.
TEST(JsonReader, ValuesKnowTheirLine) {
    std::string error;
    const std::optional<Json> v = parse_json(
        "{\n \"a\": 1,\r\n \"b\": [\n  true,\n\n  {\"c\": null}],\n \"d\":\n \"x\"}", error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->line, 1);
    ASSERT_NE(v->find("a"), nullptr);
    EXPECT_EQ(v->find("a")->line, 2);
    // The pointer leads into the document held by v, so it is good only as long as v is.
    const Json* b = v->find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->line, 3);
    ASSERT_EQ(b->items.size(), 2u);
    EXPECT_EQ(b->items[0].line, 4);
    EXPECT_TRUE(b->items[0].boolean);
    EXPECT_EQ(b->items[1].line, 6);
    ASSERT_NE(b->items[1].find("c"), nullptr);
    EXPECT_EQ(b->items[1].find("c")->type, Json::Type::Null);
    ASSERT_NE(v->find("d"), nullptr);
    EXPECT_EQ(v->find("d")->line, 8);
    EXPECT_EQ(v->find("d")->text, "x");
    EXPECT_EQ(v->find("e"), nullptr);

    // 64 levels must be accepted, while the table of errors has 1000 refused; a change of the
    // reader's depth limit has to stay between the two.
    const std::string deep = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(parse_json(deep, error)) << error;
}

// The writer's text is ASCII and reads back as the same value: every character outside
// printable ASCII as a \u escape (a pair above U+FFFF), bytes that are no UTF-8 as U+FFFD.
TEST(JsonWriter, TextIsAsciiAndReadsBack) {
    // written and read_back are separate because the writer loses bytes that are not UTF-8: what
    // comes back is then U+FFFD and not the input.
    struct Case {
        const char* name;
        std::string utf8;
        std::string written;  // the string as the writer shows it
        std::string read_back;
    };
    const Case cases[] = {
        {"printable ASCII", "a b~", "\"a b~\"", "a b~"},
        {"quote and backslash", "\"\\", R"("\"\\")", "\"\\"},
        {"control characters", std::string("\n\t\0\x1F", 4), R"("\u000a\u0009\u0000\u001f")",
         std::string("\n\t\0\x1F", 4)},
        {"DEL", "\x7F", R"("\u007f")", "\x7F"},
        {"two bytes", "\xC3\xA9", R"("\u00e9")", "\xC3\xA9"},
        {"three bytes", "\xE2\x82\xAC", R"("\u20ac")", "\xE2\x82\xAC"},
        {"four bytes", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"no UTF-8",
         "a\xFF"
         "b",
         R"("a\ufffdb")",
         "a\xEF\xBF\xBD"
         "b"},
        {"a cut lead byte", "\xE2\x82", R"("\ufffd\ufffd")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = Json::object();
        // The same text serves as name and as value, so one document checks the writer's escapes,
        // and the reader's, in both places.
        doc.add(c.utf8, Json::string(c.utf8));
        const std::string text = pkdtool::write_json(doc);
        // This also fixes the layout of a small object: on one line, a blank after the colon and a
        // line end after the brace.
        EXPECT_EQ(text, "{" + c.written + ": " + c.written + "}\n");
        for (char ch : text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
        std::string error;
        const std::optional<Json> back = parse_json(text, error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->members.size(), 1u);
        EXPECT_EQ(back->members[0].key, c.read_back);
        EXPECT_EQ(back->members[0].value.text, c.read_back);
    }
}

// Nested documents read back as written: types, order of members, numbers' literals.
TEST(JsonWriter, DocumentsReadBackWithTheirStructure) {
    // A default Json is a null, as the type of "z" shows when it is read back. The calls can be
    // chained because add gives back an object that takes the next member.
    Json inner = Json::object();
    inner.add("n", Json::number("-1.5e-7")).add("s", Json::string("x")).add("z", Json{});
    Json list = Json::array();
    for (int i = 0; i < 20; ++i) list.push(Json::number(std::to_string(i * 1000003)));
    Json doc = Json::object();
    // The names are out of alphabetical order so that a writer or reader that sorted its members
    // would fail the order check below. inner and list are moved from here and must not be used
    // afterwards.
    doc.add("zeta", std::move(inner)).add("alpha", std::move(list)).add("empty", Json::array());
    // A boolean is put together by hand: type and boolean both have to be set, as type tells which
    // of the fields holds the value.
    Json t;
    t.type = Json::Type::Bool;
    t.boolean = true;
    doc.add("flag", t).add("none", Json::object());

    std::string error;
    const std::string text = pkdtool::write_json(doc);
    const std::optional<Json> back = parse_json(text, error);
    ASSERT_TRUE(back) << error << "\n" << text;
    // The count is asserted first, since the checks below index members up to 4.
    ASSERT_EQ(back->members.size(), 5u);
    const char* order[] = {"zeta", "alpha", "empty", "flag", "none"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(back->members[i].key, order[i]);
    const Json& z = back->members[0].value;
    ASSERT_EQ(z.members.size(), 3u);
    EXPECT_EQ(z.members[0].value.text, "-1.5e-7");
    EXPECT_EQ(z.members[1].value.type, Json::Type::String);
    EXPECT_EQ(z.members[2].value.type, Json::Type::Null);
    const Json& a = back->members[1].value;
    ASSERT_EQ(a.items.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.items[static_cast<std::size_t>(i)].text, std::to_string(i * 1000003));
    // An empty array and an empty object both hold nothing, so their type is what tells them apart
    // after reading.
    EXPECT_EQ(back->members[2].value.type, Json::Type::Array);
    EXPECT_TRUE(back->members[2].value.items.empty());
    EXPECT_TRUE(back->members[3].value.boolean);
    EXPECT_EQ(back->members[4].value.type, Json::Type::Object);
    // Written again, the same text.
    EXPECT_EQ(pkdtool::write_json(*back), text);
}

}  // namespace
