/*
 * Turns JSON text into a tree of Json values and such a tree back into text. The parser descends
 * recursively: value looks at the first character and hands over to the reader of that kind, and
 * array and object call value again for what they hold. All of them share one cursor, a line
 * counter and the name of the member being read; the first failure sets the error text and unwinds
 * as nullopt. The writer walks the tree in put, choosing one line or several by the shape of each
 * container. The two functions at the end convert between raw bytes and UTF-8 text.
 */
#include "tools/pkdtool/text/Json.h"

#include <cstdio>
#include <unordered_set>

#include "tools/pkdtool/text/TextEncoding.h"
#include "tools/pkdtool/text/Utf8.h"

namespace pkdtool {

// The literal is not checked here and write_json puts it out verbatim, so the caller must pass a
// valid JSON number.
Json Json::number(std::string literal) {
    Json j;
    j.type = Type::Number;
    j.text = std::move(literal);
    return j;
}
Json Json::string(std::string utf8) {
    Json j;
    j.type = Type::String;
    j.text = std::move(utf8);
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
// Appends without looking for the key: a key added twice is written twice, while find returns the
// first. Growth of the vector can invalidate pointers that find gave earlier.
Json& Json::add(std::string key, Json value) {
    members.push_back(Member{std::move(key), std::move(value)});
    return *this;
}
// The type is not changed. The writer goes by type, so items pushed onto a value that is not an
// Array are not written.
Json& Json::push(Json value) {
    items.push_back(std::move(value));
    return *this;
}
// A linear search, which gives nullptr for a value without members, whatever its type.
const Json* Json::find(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

namespace {

// Appends cp as one to four UTF-8 bytes; U+00E9 becomes C3 A9. The range is not checked, so
// callers must pass no surrogate and nothing above U+10FFFF. string combines surrogate pairs
// before it calls this.
void encode(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

class Parser {
public:
    // The parser keeps a view of the text and a reference to the error string, so both must
    // outlive it.
    Parser(std::string_view t, std::string& err) : t_(t), err_(err) {}

    std::optional<Json> document() {
        std::optional<Json> v = value(0);
        if (!v) return v;
        blanks();
        if (p_ != t_.size()) return fail("text after the end of the document");
        return v;
    }

private:
    // An error of the document's structure.
    std::nullopt_t fail(const std::string& msg) {
        // Only an empty error is written to, so the message set first, closest to the fault, is
        // the one that stays.
        if (err_.empty()) err_ = "line " + std::to_string(line_) + ": " + msg;
        return std::nullopt;
    }
    // An error in a value: named by the member whose value it is (or is inside of).
    std::nullopt_t fail_value(const std::string& msg) {
        // Names the innermost member only: in {"a": {"b": x}} the error names b. Items of an array
        // are reported under the member that holds the array.
        return fail(member_ ? excerpt(*member_) + ": " + msg : msg);
    }
    void blanks() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) {
            // Counting LF alone makes CR LF one line.
            if (t_[p_] == '\n') ++line_;
            ++p_;
        }
    }
    bool literal(std::string_view w) {
        // Compares a prefix only. In "truex" the word true is accepted, and the x left over is
        // then refused by whoever expects a comma, a bracket or the end of the document.
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    std::optional<Json> value(int depth) {
        // Bounds the recursion, and with it the stack a document can use. The outermost value has
        // depth 0 and each array or object adds one, so a value inside 64 containers is read and
        // one inside 65 is refused.
        if (depth > 64) return fail("nested too deeply");
        // Containers count as well as scalars, and each value counts before it is read, so the
        // limit stops the parse before the tree grows past it.
        if (++values_ > MAX_VALUES)
            return fail("more than " + std::to_string(MAX_VALUES) + " values");
        blanks();
        if (p_ >= t_.size()) return fail("unexpected end of the document");
        // Taken after the blanks and before the value is read, because a container moves line_ on
        // to its closing bracket.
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
        } else if (c == '-' || digit(c))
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
            return fail_value("unexpected text '" + excerpt(t_.substr(p_, 60)) + "'");
        if (v) v->line = at;
        return v;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<Json> number() {
        // First finds the whole run of characters that could belong to a number, so that a message
        // can show all of it; the grammar is then checked from p_ on.
        const std::size_t b = p_;
        std::size_t e = p_;
        while (e < t_.size() &&
               (digit(t_[e]) || std::string_view("+-.eE").find(t_[e]) != std::string_view::npos))
            ++e;
        const std::string shown = excerpt(t_.substr(b, e - b));
        if (t_[p_] == '-') ++p_;
        auto digits = [&] {
            std::size_t s = p_;
            while (p_ < t_.size() && digit(t_[p_])) ++p_;
            return p_ > s;
        };
        const std::size_t int_start = p_;
        if (!digits()) return fail_value("bad number " + shown);
        // A single 0 passes, as in 0.5 or -0, while 01 is refused.
        if (t_[int_start] == '0' && p_ - int_start > 1)
            return fail_value("bad number " + shown + ": a leading zero");
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (!digits()) return fail_value("bad number " + shown);
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            if (!digits()) return fail_value("bad number " + shown);
        }
        // Catches what the grammar left of the run: in 1.2.3 the digits end after 1.2, with .3
        // still unread.
        if (p_ != e) return fail_value("bad number " + shown);
        return Json::number(std::string(t_.substr(b, p_ - b)));
    }

    // Four hexadecimal digits of a \u escape.
    bool hex4(uint32_t& v) {
        // On failure the cursor may stand in the middle of the digits, which is harmless since the
        // callers then give up the parse.
        if (p_ + 4 > t_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = t_[p_++];
            uint32_t d;
            if (digit(h))
                d = static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                d = static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                d = static_cast<uint32_t>(h - 'A' + 10);
            else
                return false;
            v = v * 16 + d;
        }
        return true;
    }

    std::optional<std::string> string() {
        ++p_;  // the opening quote
        std::string s;
        for (;;) {
            if (p_ >= t_.size()) return fail_value("string without its closing quote");
            const auto c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') {
                ++p_;
                return s;
            }
            // Since a raw line end is refused here, a string cannot span lines and line_ needs no
            // counting in this loop.
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                return fail_value(std::string("raw control character in a string (write ") + buf +
                                  ")");
            }
            if (c >= 0x80) {
                uint32_t cp;
                // decode_utf8 gives the length of the sequence, or 0 when the bytes are not UTF-8.
                // A good sequence is copied as it stands, without encoding it again.
                const std::size_t n = decode_utf8(t_, p_, cp);
                if (n == 0) return fail_value("a string that is not UTF-8");
                s.append(t_.substr(p_, n));
                p_ += n;
                continue;
            }
            ++p_;
            if (c != '\\') {
                s.push_back(static_cast<char>(c));
                continue;
            }
            if (p_ >= t_.size()) return fail_value("string without its closing quote");
            const char e = t_[p_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    s.push_back(e);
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
                    uint32_t v;
                    if (!hex4(v)) return fail_value("bad \\u escape");
                    // A surrogate half is no character and has no UTF-8 form, so one may only
                    // appear as a high half followed at once by a low one.
                    if (v >= 0xDC00 && v <= 0xDFFF)
                        return fail_value("\\u escape of a lone low surrogate");
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        uint32_t low;
                        if (t_.substr(p_, 2) != "\\u") return fail_value("lone surrogate");
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return fail_value("lone surrogate");
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    }
                    encode(s, v);
                    break;
                }
                default:
                    return fail_value("bad escape \\" + excerpt(std::string_view(&e, 1)));
            }
        }
    }

    std::optional<Json> array(int depth) {
        ++p_;
        Json a = Json::array();
        blanks();
        // The closing bracket is accepted only here and after an item, so [1,] fails: after the
        // comma, value meets the bracket as unexpected text.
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
        // Objects nest, so the enclosing member's name is kept here and put back after each value.
        const std::string* outer = member_;
        std::unordered_set<std::string> keys;
        for (;;) {
            blanks();
            if (p_ >= t_.size() || t_[p_] != '"') return fail("member name expected");
            std::optional<std::string> k = string();
            if (!k) return std::nullopt;
            // The set takes a copy of the key, as k itself is moved into the object later. It
            // finds a repeated name without a search through all earlier members.
            if (!keys.insert(*k).second) return fail("member \"" + excerpt(*k) + "\" given twice");
            blanks();
            if (p_ >= t_.size() || t_[p_] != ':') return fail("':' expected after a member name");
            ++p_;
            member_ = &*k;
            std::optional<Json> v = value(depth + 1);
            // Restored before k is moved from or goes out of scope, on failure too, so that
            // member_ does not point at a dead string. An error in the next member name is then
            // reported under the enclosing member.
            member_ = outer;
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
    std::size_t values_ = 0;
    const std::string* member_ = nullptr;  // the member whose value is being read
};

// Printable ASCII as it is, every other character as a \u escape (two for a character
// above U+FFFF); the text is UTF-8 (a byte that is not shows as U+FFFD).
void quote(std::string& out, const std::string& s) {
    out.push_back('"');
    auto escape = [&](uint32_t u) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
        out += buf;
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            uint32_t cp = 0xFFFD;
            const std::size_t n = decode_utf8(s, i, cp);
            i += n == 0 ? 1 : n;
            // Set again so that the result does not depend on what a failed decode_utf8 left in
            // cp.
            if (n == 0) cp = 0xFFFD;
            if (cp >= 0x10000) {
                escape(0xD800 + ((cp - 0x10000) >> 10));
                escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                escape(cp);
            }
        }
    }
    out.push_back('"');
}

bool scalar(const Json& v) {
    return v.type != Json::Type::Array && v.type != Json::Type::Object;
}

// Looks one level down only. An empty array or object inside counts as not scalar, so [[]] is
// written over several lines.
bool flat(const Json& v) {
    if (scalar(v)) return true;
    for (const Json& i : v.items)
        if (!scalar(i)) return false;
    for (const Member& m : v.members)
        if (!scalar(m.value)) return false;
    return true;
}

// indent is that of the line the value starts on. The caller has already written the blanks before
// the value, and put leaves the line after it open for a comma.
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
        // Up to four scalar members share a line; a fifth puts every member on a line of its own.
        if (flat(v) && v.members.size() <= 4) {
            out += "{";
            for (std::size_t i = 0; i < v.members.size(); ++i) {
                if (i) out += ", ";
                quote(out, v.members[i].key);
                out += ": ";
                put(out, v.members[i].value, indent);
            }
            out += "}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            out += pad;
            quote(out, v.members[i].key);
            out += ": ";
            put(out, v.members[i].value, indent + 2);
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
            // With 20 items the line breaks before items 8 and 16, giving rows of 8, 8 and 4;
            // eight items or fewer stay on one line.
            if (i) out += (v.items.size() > 8 && i % 8 == 0) ? ",\n" + pad : ", ";
            put(out, v.items[i], indent + 2);
        }
        out += "]";
        return;
    }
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
    // Needed because the parser keeps an error already there: text left from an earlier call would
    // hide the new message.
    error.clear();
    Parser p(text, error);
    return p.document();
}

std::string write_json(const Json& value) {
    std::string out;
    put(out, value, 0);
    out += "\n";
    return out;
}

std::string bytes_to_utf8(std::string_view bytes) {
    std::string out;
    // The cast matters where char is signed: byte E9 would otherwise widen to 0xFFFFFFE9 instead
    // of 0xE9.
    for (char c : bytes) encode(out, static_cast<unsigned char>(c));
    return out;
}

// On false, bytes holds what was converted before the character that does not fit; bad is set only
// then. For example, U+20AC is refused, while U+00E9 becomes the single byte E9.
bool utf8_to_bytes(std::string_view utf8, std::string& bytes, uint32_t& bad) {
    bytes.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        uint32_t cp;
        const std::size_t n = decode_utf8(utf8, i, cp);
        if (n == 0) cp = static_cast<unsigned char>(utf8[i]);  // not UTF-8: taken as a byte
        if (cp > 0xFF) {
            bad = cp;
            return false;
        }
        bytes.push_back(static_cast<char>(cp));
        i += n == 0 ? 1 : n;
    }
    return true;
}

}  // namespace pkdtool
