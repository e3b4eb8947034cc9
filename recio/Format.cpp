/*
 * Turns the text of a format into a flat list of nodes in one left-to-right pass, and keeps the
 * results so that a format used again need not be parsed again. parse() runs a Parser over the
 * text; parsed() searches a fixed table first and parses on a miss. A malformed text also yields a
 * Format, with its status in error. The table is static and has no lock, so parsed() expects one
 * caller at a time. The Cursor methods at the end move a statement's position through the finished
 * nodes.
 */
#include "recio/Format.h"

#include <cstring>

#include "recio/Status.h"

namespace recio::fmt {
namespace {

class Parser {
public:
    Parser(std::string_view s, Format& out) : s_(s), f_(out) {}

    void run() {
        // fail() keeps an earlier status and add() appends at count, so a Format used before must
        // be cleared first.
        f_ = Format{};
        skip_blanks();
        if (!eat('(')) return fail(FORMAT_SYNTAX);
        // The outer parenthesis is always node 0, so a match or reversion of 0 can stand for it.
        if (!add({Kind::Open})) return;
        open_[0] = 0;
        depth_ = 0;
        last_top_open_ = 0;
        list();
        if (f_.error) return;
        skip_blanks();
        if (i_ != s_.size()) return fail(FORMAT_SYNTAX);
        // The last group directly inside the outer parentheses, or 0 without one: (I3,2(A,X),I4)
        // gives 2, the node of the inner Open.
        f_.reversion = last_top_open_;
        f_.flat = true;
        // Starts past node 0, whose Open would otherwise clear flat for every format. data_count
        // counts descriptors, not repeats: (3I4) gives 1 and is not flat, while (3X,I4) is, since
        // the number before X is a column count.
        for (int i = 1; i < f_.count; ++i) {
            const Node& n = f_.nodes[i];
            if (n.kind == Kind::Open) f_.flat = false;
            if (n.kind == Kind::A || n.kind == Kind::I || n.kind == Kind::F) {
                ++f_.data_count;
                if (n.rep != 1) f_.flat = false;
            }
        }
    }

private:
    void fail(int16_t status) {
        if (f_.error == 0) f_.error = status;
    }

    bool add(Node n) {
        if (f_.count >= MAX_NODES) {
            fail(FORMAT_SYNTAX);
            return false;
        }
        f_.nodes[f_.count++] = n;
        return true;
    }

    void skip_blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    bool eat(char c) {
        skip_blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool peek_digit() {
        skip_blanks();
        return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9';
    }
    int number() {
        long v = 0;
        // peek_digit() skips blanks, so "1 2X" reads as 12. Past 32767 the value is held there
        // while the remaining digits are consumed, so it still fits the int16_t fields.
        while (peek_digit()) {
            v = v * 10 + (s_[i_++] - '0');
            if (v > 32767) {
                fail(FORMAT_SYNTAX);
                v = 32767;
            }
        }
        return static_cast<int>(v);
    }

    // The elements of a list up to and including its closing parenthesis.
    void list() {
        for (;;) {
            // element() returns no status; its failures, nested ones included, end the loop here.
            if (f_.error) return;
            skip_blanks();
            if (i_ >= s_.size()) return fail(FORMAT_SYNTAX);
            char c = s_[i_];
            // Commas are merely skipped, so leading, doubled and trailing ones are accepted too.
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == ')') {
                ++i_;
                int16_t open = open_[depth_];
                Node close{Kind::Close};
                close.match = open;
                if (!add(close)) return;
                // Open and Close now point at each other. depth_ is lowered by the caller, after
                // list() returns.
                f_.nodes[open].match = static_cast<int16_t>(f_.count - 1);
                return;
            }
            element();
        }
    }

    void element() {
        bool has_rep = peek_digit();
        int rep = has_rep ? number() : 1;
        skip_blanks();
        if (i_ >= s_.size()) return fail(FORMAT_SYNTAX);
        char c = s_[i_];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // A count of zero is valid only as a column count: 0X moves nothing.
        if (has_rep && rep == 0 && c != 'X') return fail(FORMAT_SYNTAX);
        switch (c) {
            case '\'': {
                if (has_rep) return fail(FORMAT_SYNTAX);
                ++i_;
                Node n{Kind::Literal};
                n.lit = static_cast<uint16_t>(pool_used_);
                for (;;) {
                    if (i_ >= s_.size()) return fail(FORMAT_SYNTAX);
                    char ch = s_[i_++];
                    if (ch == '\'') {
                        // A doubled apostrophe is stored once: 'it''s' takes four bytes of the
                        // pool.
                        if (i_ < s_.size() && s_[i_] == '\'') {
                            ++i_;
                        } else {
                            break;
                        }
                    }
                    // The limit covers the literals of the whole format together.
                    if (pool_used_ >= MAX_LITERAL) return fail(FORMAT_SYNTAX);
                    f_.pool[pool_used_++] = ch;
                }
                n.lit_len = static_cast<uint16_t>(pool_used_ - n.lit);
                add(n);
                return;
            }
            case '(': {
                ++i_;
                if (depth_ + 1 > MAX_DEPTH) return fail(TOO_MANY_GROUPS);
                Node n{Kind::Open};
                n.rep = static_cast<int16_t>(rep);
                if (!add(n)) return;
                ++depth_;
                open_[depth_] = static_cast<int16_t>(f_.count - 1);
                if (depth_ == 1) last_top_open_ = open_[depth_];
                list();
                --depth_;
                return;
            }
            case 'A': {
                ++i_;
                Node n{Kind::A};
                n.rep = static_cast<int16_t>(rep);
                if (peek_digit()) {
                    n.w = static_cast<int16_t>(number());
                    // An explicit zero is refused because w == 0 already means an A without a
                    // width.
                    if (n.w == 0) return fail(FORMAT_SYNTAX);
                }
                add(n);
                return;
            }
            case 'I':
            case 'F': {
                ++i_;
                Node n{c == 'I' ? Kind::I : Kind::F};
                n.rep = static_cast<int16_t>(rep);
                if (!peek_digit()) return fail(FORMAT_SYNTAX);
                n.w = static_cast<int16_t>(number());
                if (n.w == 0) return fail(FORMAT_SYNTAX);
                if (eat('.')) {
                    if (!peek_digit()) return fail(FORMAT_SYNTAX);
                    n.m = static_cast<int16_t>(number());
                } else if (n.kind == Kind::F) {
                    return fail(FORMAT_SYNTAX);
                }
                add(n);
                return;
            }
            case 'X': {
                ++i_;
                Node n{Kind::X};
                n.rep = static_cast<int16_t>(rep);
                add(n);
                return;
            }
            case '/':
            case ':':
                if (has_rep) return fail(FORMAT_SYNTAX);
                ++i_;
                add({c == '/' ? Kind::Slash : Kind::Colon});
                return;
            default:
                return fail(FORMAT_SYNTAX);
        }
    }

    std::string_view s_;
    Format& f_;
    std::size_t i_ = 0;
    int pool_used_ = 0;
    int depth_ = 0;
    // Node index of the Open at each current depth; slot 0 is the outer one.
    int16_t open_[MAX_DEPTH + 2]{};
    int16_t last_top_open_ = 0;
};

// The key is the constant's address; the text is kept as well, so that a format built in
// a buffer that is later reused for another text is never confused with it.
constexpr std::size_t KEY_TEXT = 160;
struct CacheEntry {
    const char* key;
    char text[KEY_TEXT];
    Format format;
};

bool same_key(const CacheEntry& e, const char* text) {
    return e.key == text && std::strncmp(e.text, text, KEY_TEXT) == 0;
}

constexpr int CACHE_SIZE = 48;
CacheEntry cache[CACHE_SIZE];
int cache_used = 0;
int next_victim = 0;
Format uncached;  // formats too long to be keyed

}  // namespace

void parse(std::string_view text, Format& out) {
    Parser(text, out).run();
}

// The result refers to static storage that a later miss may overwrite, so it should not be kept
// across further calls.
const Format& parsed(const char* text) {
    // Statements of a loop use one format again and again: the entry found last first.
    static int last = -1;
    if (last >= 0 && same_key(cache[last], text)) return cache[last].format;
    for (int i = 0; i < cache_used; ++i)
        if (same_key(cache[i], text)) {
            last = i;
            return cache[i].format;
        }
    std::string_view sv(text);
    // At most 159 characters are keyed, which leaves room for the terminator that same_key()
    // compares.
    if (sv.size() >= KEY_TEXT) {
        parse(sv, uncached);
        return uncached;
    }
    // A full cache starts again from its first slot.
    int slot = cache_used < CACHE_SIZE ? cache_used++ : (next_victim++ % CACHE_SIZE);
    CacheEntry& e = cache[slot];
    parse(sv, e.format);
    e.key = text;
    for (std::size_t i = 0; i <= sv.size(); ++i) e.text[i] = text[i];
    return e.format;
}

void Cursor::consumed() {
    // next() loads the repeat count on reaching the descriptor: 3I4 stays at its node for two
    // calls and moves on at the third.
    if (--data_left_ <= 0) {
        data_left_ = 0;
        ++pos_;
    }
}

void Cursor::revert() {
    // The position is the group's Open itself, not the node after it, so next() pushes the group
    // again and reloads its count. Without a group it is node 1, since the outer parenthesis is
    // never on the stack.
    pos_ = f_.reversion == 0 ? int16_t{1} : f_.reversion;
    depth_ = 0;
    data_left_ = 0;
}

}  // namespace recio::fmt
