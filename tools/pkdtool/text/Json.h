// A small JSON value with a parser and a writer, enough for run descriptions.
// Strings hold UTF-8 text, as JSON has it; the writer shows every character outside
// printable ASCII as a \u escape, so that its documents are ASCII. Numbers keep their text,
// so integers and reals convert exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkdtool {

struct Member;

struct Json {
    enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text;  // String: the UTF-8 text; Number: the literal
    std::vector<Json> items;
    std::vector<Member> members;
    int line = 0;  // where the value starts in the parsed text

    static Json number(std::string literal);
    static Json string(std::string utf8);
    static Json array();
    static Json object();

    Json& add(std::string key, Json value);  // object member, in order
    Json& push(Json value);                  // array item
    const Json* find(std::string_view key) const;
};

struct Member {
    std::string key;
    Json value;
};

// The most values a parsed document may hold (far more than the description of any run
// data file needs), so that the memory a document takes stays bounded.
constexpr std::size_t MAX_VALUES = 1000000;

// Parses a whole document; on failure returns nullopt and sets error to "line N: message"
// or, inside the value of an object member, "line N: MEMBER: message". Strings must be
// UTF-8 without raw control characters; numbers follow the JSON grammar (no leading zero).
std::optional<Json> parse_json(std::string_view text, std::string& error);

// The document as text: objects one member per line, arrays of scalars and objects of
// scalars on one line (long scalar arrays wrapped), two blanks of indent per level.
std::string write_json(const Json& value);

// Field bytes as UTF-8: each byte is the code point U+0000 to U+00FF of the same value.
std::string bytes_to_utf8(std::string_view bytes);
// The reverse: false (with the first code point above U+00FF in bad) when a character does
// not fit in a byte.
bool utf8_to_bytes(std::string_view utf8, std::string& bytes, uint32_t& bad);

}  // namespace pkdtool
