/*
 * Turns JSON text into a tree of Json values and back. parse_json() runs a recursive descent in
 * which value() picks a reader by the first character, and array() and object() call value() again
 * for what they hold. The readers share one cursor and line count, and a failure passes up as an
 * empty optional while the first message is kept. write_json() walks the tree with put(), which
 * chooses between one line and an indented block. Numbers stay as their literal text throughout,
 * so no digits are lost.
 */
#include "tools/pkdtool/Json.h"

#include <cctype>
#include <cstdio>

namespace pkdtool {

// The literal is not checked here and is later written as it stands, so the caller must pass a
// valid JSON number.
Json Json::number(std::string literal) {
    Json j;
    j.type = Type::Number;
    j.text = std::move(literal);
    return j;
}
// Takes the plain bytes without quotes or escapes; quote() adds them on output.
Json Json::string(std::string bytes) {
    Json j;
    j.type = Type::String;
    j.text = std::move(bytes);
    return j;
}
Json Json::array() {
    Json j;
    j.type = Type::Array;
    return j;
}
Json Json::object() {
    Json j;
    j.type = Type::Object;
    return j;
}
// Does not look for an existing key; the parser makes that check itself before adding. Members
// keep the order in which they were added.
Json& Json::add(std::string key, Json value) {
    members.emplace_back(std::move(key), std::move(value));
    return *this;
}
Json& Json::push(Json value) {
    items.push_back(std::move(value));
    return *this;
}
// Returns the first match, or null when there is none. The pointer goes into members, so a later
// add() can invalidate it.
const Json* Json::find(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

namespace {

// Holds a view of the text and a reference to the caller's error string, so both must outlive it.
// Each reader starts with p_ on its first character and leaves it just past its last.
class Parser {
public:
    Parser(std::string_view t, std::string& err) : t_(t), err_(err) {}

    std::optional<Json> document() {
        std::optional<Json> v = value(0);
        if (!v) return v;
        blanks();
        // Only blanks may follow the one value, so "1 2" is refused.
        if (p_ != t_.size()) return fail("text after the end of the document");
        return v;
    }

private:
    std::nullopt_t fail(const std::string& msg) {
        // Only the first message is kept, because it is the one nearest the cause.
        if (err_.empty()) err_ = "line " + std::to_string(line_) + ": " + msg;
        return std::nullopt;
    }
    void blanks() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) {
            // The only place that counts lines, which is enough because a raw line end is not
            // accepted inside a string or any other token.
            if (t_[p_] == '\n') ++line_;
            ++p_;
        }
    }
    // Moves on only when the whole word matches. It does not look at what follows: in "truex" the
    // word is taken and the caller then refuses the x.
    bool literal(std::string_view w) {
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    std::optional<Json> value(int depth) {
        // Bounds the recursion, so deep input cannot exhaust the stack. The outermost value has
        // depth 0, so 65 nested arrays pass if the innermost is empty, and a 66th is refused.
        if (depth > 64) return fail("nested too deeply");
        blanks();
        if (p_ >= t_.size()) return fail("unexpected end of the document");
        // Taken before the value is read, since an array or object may end many lines further
        // down.
        const int at = line_;
        std::optional<Json> v;
        char c = t_[p_];
        if (c == '{')
            v = object(depth);
        else if (c == '[')
            v = array(depth);
        else if (c == '"') {
            std::optional<std::string> s = string();
            if (s) v = Json::string(std::move(*s));
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c)))
            v = number();
        else if (literal("true")) {
            v = Json{};
            v->type = Json::Type::Bool;
            v->boolean = true;
        } else if (literal("false")) {
            v = Json{};
            v->type = Json::Type::Bool;
        } else if (literal("null"))
            v = Json{};
        else
            return fail(std::string("unexpected character '") + c + "'");
        if (v) v->line = at;
        return v;
    }

    std::optional<Json> number() {
        const std::size_t b = p_;
        if (t_[p_] == '-') ++p_;
        // Reports whether at least one digit was read, which is what refuses "-", "1." and "1e+".
        auto digits = [&] {
            std::size_t s = p_;
            while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
            return p_ > s;
        };
        if (!digits()) return fail("bad number");
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (!digits()) return fail("bad number");
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            if (!digits()) return fail("bad number");
        }
        // The text is kept as written, so 1.50 stays 1.50 and no value is rounded or out of range.
        return Json::number(std::string(t_.substr(b, p_ - b)));
    }

    // Returns the bytes between the quotes with escapes resolved.
    std::optional<std::string> string() {
        ++p_;  // the opening quote
        std::string s;
        for (;;) {
            if (p_ >= t_.size()) return fail("string without its closing quote");
            char c = t_[p_++];
            if (c == '"') return s;
            if (c == '\n') return fail("line end inside a string");
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
            // A backslash may be the last character of the text, so the end is checked again
            // before the escape is read.
            if (p_ >= t_.size()) return fail("string without its closing quote");
            char e = t_[p_++];
            switch (e) {
                case '"':
                    s.push_back('"');
                    break;
                case '\\':
                    s.push_back('\\');
                    break;
                case '/':
                    s.push_back('/');
                    break;
                case 'b':
                    s.push_back('\b');
                    break;
                case 'f':
                    s.push_back('\f');
                    break;
                case 'n':
                    s.push_back('\n');
                    break;
                case 'r':
                    s.push_back('\r');
                    break;
                case 't':
                    s.push_back('\t');
                    break;
                case 'u': {
                    // Checked once for all four digits, so the loop can read them without testing
                    // the end.
                    if (p_ + 4 > t_.size()) return fail("bad \\u escape");
                    unsigned v = 0;
                    for (int i = 0; i < 4; ++i) {
                        char h = t_[p_++];
                        if (!std::isxdigit(static_cast<unsigned char>(h)))
                            return fail("bad \\u escape");
                        // Each digit shifts the value by four bits: for 00e9 it goes 0, 0, 14, and
                        // then 14 * 16 + 9 = 233, the byte 0xE9.
                        v = v * 16 +
                            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                      ? h - '0'
                                                      : std::tolower(h) - 'a' + 10);
                    }
                    // A character of a field is one byte.
                    if (v > 0xFF) return fail("\\u escape above \\u00ff: fields hold bytes");
                    s.push_back(static_cast<char>(v));
                    break;
                }
                default:
                    return fail(std::string("bad escape \\") + e);
            }
        }
    }

    std::optional<Json> array(int depth) {
        ++p_;
        Json a = Json::array();
        blanks();
        // The empty array is handled before the loop because value() would refuse the bracket. For
        // the same reason "[1,]" fails after its comma.
        if (p_ < t_.size() && t_[p_] == ']') {
            ++p_;
            return a;
        }
        for (;;) {
            std::optional<Json> v = value(depth + 1);
            if (!v) return v;
            a.push(std::move(*v));
            blanks();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == ']') {
                ++p_;
                return a;
            }
            return fail("',' or ']' expected in an array");
        }
    }

    std::optional<Json> object(int depth) {
        ++p_;
        Json o = Json::object();
        blanks();
        if (p_ < t_.size() && t_[p_] == '}') {
            ++p_;
            return o;
        }
        for (;;) {
            blanks();
            // Also reached after a comma, so a closing brace there is refused.
            if (p_ >= t_.size() || t_[p_] != '"') return fail("member name expected");
            std::optional<std::string> k = string();
            if (!k) return std::nullopt;
            if (o.find(*k)) return fail("member \"" + *k + "\" given twice");
            blanks();
            if (p_ >= t_.size() || t_[p_] != ':') return fail("':' expected after a member name");
            ++p_;
            std::optional<Json> v = value(depth + 1);
            if (!v) return v;
            o.add(std::move(*k), std::move(*v));
            blanks();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == '}') {
                ++p_;
                return o;
            }
            return fail("',' or '}' expected in an object");
        }
    }

    std::string_view t_;
    std::string& err_;
    std::size_t p_ = 0;
    int line_ = 1;
};

void quote(std::string& out, const std::string& s) {
    out.push_back('"');
    for (char ch : s) {
        // Made unsigned first, since a char of 0x80 or above may be negative and would be printed
        // with too many digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            out.push_back(ch);
        else {
            // Room for the six characters of the escape and the closing zero.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    out.push_back('"');
}

bool scalar(const Json& v) {
    return v.type != Json::Type::Array && v.type != Json::Type::Object;
}

// True when nothing inside v is itself an array or object, which also holds for an empty one.
bool flat(const Json& v) {
    if (scalar(v)) return true;
    for (const Json& i : v.items)
        if (!scalar(i)) return false;
    for (const auto& m : v.members)
        if (!scalar(m.second)) return false;
    return true;
}

// indent is the column of the line on which v starts. The caller has already written that line's
// blanks, so put() indents only the lines it begins itself: contents at indent + 2, the closing
// bracket at indent.
void put(std::string& out, const Json& v, int indent) {
    switch (v.type) {
        case Json::Type::Null:
            out += "null";
            return;
        case Json::Type::Bool:
            out += v.boolean ? "true" : "false";
            return;
        case Json::Type::Number:
            out += v.text;
            return;
        case Json::Type::String:
            quote(out, v.text);
            return;
        default:
            break;
    }
    const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
    if (v.type == Json::Type::Object) {
        if (v.members.empty()) {
            out += "{}";
            return;
        }
        // Up to four scalar members go on one line, as in {"a": 1, "b": 2}; a fifth, or a nested
        // value, gives each member its own line.
        if (flat(v) && v.members.size() <= 4) {
            out += "{";
            for (std::size_t i = 0; i < v.members.size(); ++i) {
                if (i) out += ", ";
                quote(out, v.members[i].first);
                out += ": ";
                put(out, v.members[i].second, indent);
            }
            out += "}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            out += pad;
            quote(out, v.members[i].first);
            out += ": ";
            put(out, v.members[i].second, indent + 2);
            out += i + 1 < v.members.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
        return;
    }
    if (v.items.empty()) {
        out += "[]";
        return;
    }
    if (flat(v)) {
        // Scalars: eight to a line when there are many.
        out += "[";
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            // Twenty scalars come out as lines of 8, 8 and 4, with later lines starting at pad. Up
            // to eight stay on one line.
            if (i) out += (v.items.size() > 8 && i % 8 == 0) ? ",\n" + pad : ", ";
            put(out, v.items[i], indent + 2);
        }
        out += "]";
        return;
    }
    // At least one item is an array or object here, so each item starts its own line.
    out += "[\n";
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        out += pad;
        put(out, v.items[i], indent + 2);
        out += i + 1 < v.items.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<std::size_t>(indent), ' ') + "]";
}

}  // namespace

std::optional<Json> parse_json(std::string_view text, std::string& error) {
    // Needed because fail() writes only into an empty string; a message left from an earlier call
    // would hide the new one.
    error.clear();
    Parser p(text, error);
    return p.document();
}

// The text ends with a line end, which parse_json() accepts as a trailing blank.
std::string write_json(const Json& value) {
    std::string out;
    put(out, value, 0);
    out += "\n";
    return out;
}

}  // namespace pkdtool
