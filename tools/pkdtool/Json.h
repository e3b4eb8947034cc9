// A small JSON value with a parser and a writer, enough for run descriptions.
// Strings hold bytes: each character of a JSON string is one byte of a field, and the
// writer shows bytes outside printable ASCII as \u0000 to \u00ff. Numbers keep their text,
// so integers and reals convert exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pkdtool {

struct Json {
    enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text;  // String: the bytes; Number: the literal
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    int line = 0;  // where the value starts in the parsed text

    static Json number(std::string literal);
    static Json string(std::string bytes);
    static Json array();
    static Json object();

    Json& add(std::string key, Json value);  // object member, in order
    Json& push(Json value);                  // array item
    const Json* find(std::string_view key) const;
};

// Parses a whole document; on failure returns nullopt and sets error to
// "line N: message".
std::optional<Json> parse_json(std::string_view text, std::string& error);

// The document as text: objects one member per line, arrays of scalars and objects of
// scalars on one line (long scalar arrays wrapped), two blanks of indent per level.
std::string write_json(const Json& value);

}  // namespace pkdtool
