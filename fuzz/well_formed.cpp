/*
 * Checks a text for XML well-formedness in two passes over the same bytes. The first decodes the
 * text as UTF-8 and refuses characters XML does not allow, so the second can walk byte by byte and
 * look only at markup. That second pass moves one shared cursor forward through tags, references
 * and character data, and keeps the names of open elements on a stack rather than recursing. The
 * first problem met ends the run with a message and a byte offset; an empty string means none was
 * found.
 */
#include "fuzz/well_formed.h"

#include <cstdint>
#include <vector>

namespace fuzzing {
namespace {

// Serves raw characters and numeric references alike, so &#0; is refused just as a zero byte is.
// The gaps between the ranges leave out the surrogates and U+FFFE and U+FFFF.
bool xml_char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point at text[i], and its length in n; false for a sequence that is no UTF-8.
bool decode(std::string_view t, std::size_t i, uint32_t& c, std::size_t& n) {
    // The first byte is read without a bounds check, so i must lie inside the text.
    const auto b = [&](std::size_t k) { return static_cast<uint8_t>(t[i + k]); };
    const uint8_t b0 = b(0);
    if (b0 < 0x80) {
        c = b0;
        n = 1;
        return true;
    }
    // Smallest code point that needs this many bytes; a lower result is an overlong form. For C0
    // AF the bits give 0x2F, below 0x80, so the sequence is refused.
    uint32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // Must come before the loop, which reads n - 1 bytes past the first.
    if (i + n > t.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return false;
        c = (c << 6) | (b(k) & 0x3F);
    }
    return c >= min && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

// Bytes from 0x80 up all count as name bytes, which keeps a multi-byte character whole inside a
// name without decoding it again.
bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}

    std::string run() {
        // This pass covers the whole text before any markup is read, so a bad byte near the end is
        // reported ahead of a tag error near the start.
        for (std::size_t i = 0; i < t_.size();) {
            // ASCII is most of a picture: only its control characters are refused.
            const auto b = static_cast<unsigned char>(t_[i]);
            if (b >= 0x20 && b < 0x80) {
                ++i;
                continue;
            }
            uint32_t c;
            std::size_t n;
            if (!decode(t_, i, c, n)) return at("invalid UTF-8", i);
            if (!xml_char(c)) return at("a character XML does not allow", i);
            i += n;
        }
        // Views into the text, innermost element last; nothing is copied, so they hold only while
        // the caller's text does.
        std::vector<std::string_view> open;
        bool root_seen = false;
        while (p_ < t_.size()) {
            if (t_[p_] != '<') {
                if (!text(open.empty())) return error_;
                continue;
            }
            if (starts("<!--")) {
                // Searching from p_ + 4 keeps the opening dashes from closing the comment. The
                // first "--" found must be followed by >, so "<!-- a -- b -->" is refused.
                const std::size_t end = t_.find("--", p_ + 4);
                if (end == std::string_view::npos || end + 2 >= t_.size() || t_[end + 2] != '>')
                    return at("comment not closed by -->", p_);
                p_ = end + 3;
            } else if (starts("<![CDATA[")) {
                if (open.empty()) return at("CDATA outside the root element", p_);
                const std::size_t end = t_.find("]]>", p_);
                if (end == std::string_view::npos) return at("CDATA not closed", p_);
                p_ = end + 3;
            } else if (starts("<?")) {
                const std::size_t end = t_.find("?>", p_);
                if (end == std::string_view::npos)
                    return at("processing instruction not closed", p_);
                p_ = end + 2;
            } else if (starts("<!")) {
                // Comments and CDATA also begin with "<!", so this test has to follow theirs.
                return at("a declaration", p_);
            } else if (starts("</")) {
                p_ += 2;
                const std::string_view name = read_name();
                if (name.empty()) return at("end tag without a name", p_);
                skip_blanks();
                if (!eat('>')) return at("end tag not closed", p_);
                // Testing for an empty stack first keeps back() from being called on it.
                if (open.empty() || open.back() != name)
                    return at("end tag that closes no open element", p_);
                open.pop_back();
            } else {
                ++p_;
                const std::string_view name = read_name();
                if (name.empty()) return at("< that starts no tag", p_);
                if (open.empty() && root_seen) return at("a second root element", p_);
                root_seen = true;
                attributes_.clear();
                for (;;) {
                    // A blank is optional before > or /> but required before each attribute, so
                    // a="1"b="2" fails at b.
                    const bool had_blank = skip_blanks();
                    if (eat('>')) {
                        open.push_back(name);
                        break;
                    }
                    if (starts("/>")) {
                        // An element closed in its own tag is not pushed, since no end tag will
                        // follow.
                        p_ += 2;
                        break;
                    }
                    if (!had_blank) return at("attribute not parted by a blank", p_);
                    const std::string_view a = read_name();
                    if (a.empty()) return at("tag not closed", p_);
                    for (std::string_view seen : attributes_)
                        if (seen == a) return at("attribute given twice", p_);
                    attributes_.push_back(a);
                    skip_blanks();
                    if (!eat('=')) return at("attribute without =", p_);
                    skip_blanks();
                    if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\''))
                        return at("attribute value not quoted", p_);
                    const char q = t_[p_++];
                    // Only the opening quote character ends the value; the other kind may stand
                    // inside it.
                    while (p_ < t_.size() && t_[p_] != q) {
                        if (t_[p_] == '<') return at("< in an attribute value", p_);
                        if (t_[p_] == '&') {
                            if (!reference()) return error_;
                        } else {
                            ++p_;
                        }
                    }
                    if (!eat(q)) return at("attribute value not closed", p_);
                }
            }
        }
        if (!open.empty()) return at("element not closed", t_.size());
        if (!root_seen) return at("no root element", 0);
        return {};
    }

private:
    std::string at(const char* what, std::size_t i) {
        // Kept as well as returned, because text() and reference() give back only false and run()
        // then returns error_.
        error_ = std::string(what) + " at byte " + std::to_string(i);
        return error_;
    }
    // Compared a byte at a time: no library call per test (an inline function of the library
    // can come from a translation unit built with coverage, with its cost per comparison).
    template <std::size_t N>
    bool starts(const char (&s)[N]) const {
        // N counts the literal's terminating zero. The subtraction cannot wrap, as p_ never passes
        // the end of the text.
        if (t_.size() - p_ < N - 1) return false;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (t_[p_ + i] != s[i]) return false;
        return true;
    }
    bool eat(char c) {
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool skip_blanks() {
        const std::size_t start = p_;
        while (p_ < t_.size() && blank(t_[p_])) ++p_;
        return p_ > start;
    }
    std::string_view read_name() {
        const std::size_t start = p_;
        if (p_ < t_.size() && name_start(t_[p_]))
            while (p_ < t_.size() && name_char(t_[p_])) ++p_;
        // Empty when no name starts here; the cursor then stays put and the callers report the
        // error.
        return t_.substr(start, p_ - start);
    }
    // An entity or a character reference at p_, passed over.
    bool reference() {
        // Keeps the offset of the & for messages while the cursor moves on.
        const std::size_t start = p_++;
        const std::size_t semi = t_.find(';', p_);
        // At most 10 characters may stand between & and ;, which leaves room for #x10FFFF with two
        // leading zeros.
        if (semi == std::string_view::npos || semi - p_ > 10)
            return at("& that starts no reference", start), false;
        const std::string_view r = t_.substr(p_, semi - p_);
        p_ = semi + 1;
        if (r == "amp" || r == "lt" || r == "gt" || r == "quot" || r == "apos") return true;
        if (r.size() < 2 || r[0] != '#') return at("unknown entity", start), false;
        // Only a lowercase x marks hexadecimal; in &#X41; the X is taken as a digit and refused.
        const bool hex = r[1] == 'x';
        const std::string_view digits = r.substr(hex ? 2 : 1);
        if (digits.empty()) return at("empty character reference", start), false;
        uint32_t v = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return at("bad digit in a character reference", start), false;
            // For &#x41; v goes 4, then 4 * 16 + 1 = 65. Checking the limit after each digit keeps
            // v small enough that the next multiplication cannot overflow 32 bits.
            v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
            if (v > 0x10FFFF) return at("character reference beyond Unicode", start), false;
        }
        if (!xml_char(v))
            return at("character reference to a character XML does not allow", start), false;
        return true;
    }
    // Character data up to the next <; outside the root only blanks may stand.
    bool text(bool outside) {
        while (p_ < t_.size() && t_[p_] != '<') {
            // Comes before the reference test, so even &#32; is refused outside the root.
            if (outside && !blank(t_[p_])) return at("text outside the root element", p_), false;
            if (t_[p_] == '&') {
                if (!reference()) return false;
            } else if (t_[p_] == ']' && starts("]]>")) {
                return at("]]> in text", p_), false;
            } else {
                ++p_;
            }
        }
        return true;
    }

    std::string_view t_;
    // Next byte to read in the second pass; the first pass has its own index and leaves this at 0.
    std::size_t p_ = 0;
    std::string error_;
    std::vector<std::string_view> attributes_;  // of the tag being read
};

}  // namespace

std::string xml_problem(std::string_view text) {
    return Reader(text).run();
}

}  // namespace fuzzing
