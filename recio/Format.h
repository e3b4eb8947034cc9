// Formats in the notation of the program's statements, parsed into a flat list of nodes,
// and the walk of a parsed format for one statement, which output and input share.
//
//   '...'   literal (an apostrophe inside is written twice)    A, Aw   character item
//   Iw, Iw.m  integer item                                       Fw.d    real item (input)
//   nX      move n columns right      /   end of record          :   stop if no items remain
//   r before a descriptor or a parenthesised group repeats it.
//
// Commas between the elements may be left out where no ambiguity arises ('A'/'B').
// Groups nest at most 9 deep inside the outer parentheses.
//
// The parser is constexpr: a format constant is parsed while the program is built (see
// recio/Compiled.h), a format built at run time is parsed by the same code when its
// statement runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "recio/Status.h"
#include "recio/Text.h"

namespace recio::fmt {

enum class Kind : uint8_t { Literal, A, I, F, X, Slash, Colon, Open, Close };

struct Node {
    Kind kind = Kind::Literal;
    int16_t rep = 1;    // repeat count (groups, A, I, F); X: the column count
    int16_t w = 0;      // field width; A without a width: 0
    int16_t m = 1;      // I: minimum digits; F: decimals
    int16_t match = 0;  // Open: index of its Close; Close: index of its Open
    uint16_t lit = 0;   // Literal: offset of its text in the literal pool
    uint16_t lit_len = 0;

    constexpr bool operator==(const Node&) const = default;
};

constexpr int MAX_NODES = 96;
constexpr int MAX_LITERAL = 512;
constexpr int MAX_DEPTH = 9;

struct Format {
    int16_t error = 0;  // nonzero: the statement fails with this status
    int16_t count = 0;
    int16_t reversion = 0;  // node index where reversion restarts (an Open, or 0)
    Node nodes[MAX_NODES]{};
    char pool[MAX_LITERAL]{};

    constexpr std::string_view literal(const Node& n) const { return {pool + n.lit, n.lit_len}; }
};

namespace detail {

class Parser {
public:
    constexpr Parser(std::string_view s, Format& out) : s_(s), f_(out) {}

    constexpr void run() {
        skip_blanks();
        if (!eat('(')) return fail(FORMAT_SYNTAX);
        if (!add({Kind::Open})) return;
        open_[0] = 0;
        depth_ = 0;
        last_top_open_ = 0;
        list();
        if (f_.error) return;
        skip_blanks();
        if (i_ != s_.size()) return fail(FORMAT_SYNTAX);
        f_.reversion = last_top_open_;
    }

private:
    constexpr void fail(int16_t status) {
        if (f_.error == 0) f_.error = status;
    }

    constexpr bool add(Node n) {
        if (f_.count >= MAX_NODES) {
            fail(FORMAT_SYNTAX);
            return false;
        }
        f_.nodes[f_.count++] = n;
        return true;
    }

    constexpr void skip_blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    constexpr bool eat(char c) {
        skip_blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    constexpr bool peek_digit() {
        skip_blanks();
        return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9';
    }
    constexpr int number() {
        long v = 0;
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
    constexpr void list() {
        for (;;) {
            if (f_.error) return;
            skip_blanks();
            if (i_ >= s_.size()) return fail(FORMAT_SYNTAX);
            char c = s_[i_];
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
                f_.nodes[open].match = static_cast<int16_t>(f_.count - 1);
                return;
            }
            element();
        }
    }

    constexpr void element() {
        bool has_rep = peek_digit();
        int rep = has_rep ? number() : 1;
        skip_blanks();
        if (i_ >= s_.size()) return fail(FORMAT_SYNTAX);
        char c = s_[i_];
        c = upper(c);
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
                        if (i_ < s_.size() && s_[i_] == '\'') {
                            ++i_;
                        } else {
                            break;
                        }
                    }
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
    int16_t open_[MAX_DEPTH + 2]{};
    int16_t last_top_open_ = 0;
};

}  // namespace detail

// Parses a format; a malformed one has its status in error.
constexpr Format parse(std::string_view text) {
    Format f;
    detail::Parser(text, f).run();
    return f;
}
constexpr void parse(std::string_view text, Format& out) {
    out = Format{};
    detail::Parser(text, out).run();
}
// The status a statement with this format fails with before it transfers anything.
constexpr int16_t format_status(std::string_view text) {
    return parse(text).error;
}

// Walks a format for one statement. next() carries out every non-data node through the
// handler and stops at the next data descriptor (returned), at ':' when no items remain,
// or at the end of the format; reversion is left to walk() below.
class Cursor {
public:
    constexpr explicit Cursor(const Format& f) : f_(f) {}

    enum class Stop : uint8_t { Data, Colon, End };

    // handler(node) is called for Literal, X and Slash nodes in order; it returns a status
    // (0 goes on). Returns Stop::Data with the descriptor in *desc.
    template <class Handler>
    constexpr Stop next(bool items_remain, const Node** desc, Handler&& handler, int16_t& status) {
        for (;;) {
            if (pos_ >= f_.count) return Stop::End;
            const Node& n = f_.nodes[pos_];
            switch (n.kind) {
                case Kind::A:
                case Kind::I:
                case Kind::F:
                    if (data_left_ == 0) data_left_ = n.rep;
                    *desc = &n;
                    return Stop::Data;
                case Kind::Colon:
                    if (!items_remain) return Stop::Colon;
                    ++pos_;
                    break;
                case Kind::Open:
                    stack_open_[depth_] = pos_;
                    stack_left_[depth_] = static_cast<int16_t>(n.rep - 1);
                    ++depth_;
                    ++pos_;
                    break;
                case Kind::Close:
                    if (n.match == 0) return Stop::End;  // the outer parenthesis
                    if (stack_left_[depth_ - 1] > 0) {
                        --stack_left_[depth_ - 1];
                        pos_ = static_cast<int16_t>(stack_open_[depth_ - 1] + 1);
                    } else {
                        --depth_;
                        ++pos_;
                    }
                    break;
                default:
                    status = handler(n);
                    if (status != 0) return Stop::End;
                    ++pos_;
                    break;
            }
        }
    }

    // After a data descriptor has been used: advance its repeat.
    constexpr void consumed() {
        if (--data_left_ <= 0) {
            data_left_ = 0;
            ++pos_;
        }
    }
    // Restart at the reversion point, with that group's repeat count afresh.
    constexpr void revert() {
        pos_ = f_.reversion == 0 ? int16_t{1} : f_.reversion;
        depth_ = 0;
        data_left_ = 0;
    }

private:
    const Format& f_;
    int16_t pos_ = 1;        // node 0 is the outer Open
    int16_t data_left_ = 0;  // remaining repeats of the current data descriptor
    int16_t depth_ = 0;
    int16_t stack_open_[MAX_DEPTH + 1]{};
    int16_t stack_left_[MAX_DEPTH + 1]{};
};

// One statement's walk of a format over its items: items elements counts, count(i) the
// elements of item i. The sink carries out what the format says:
//
//   literal(node)       a literal                       move(n)   nX
//   next_record()       '/', or reversion: the record ends and the next one begins
//   data(node, i, k)    element k of item i by the descriptor node
//   finish()            after the last item and what follows it, when all went well
//
// Each returns a status; the first that is not 0 ends the walk and is its result. With
// items left at the end of the format the record ends and the walk restarts at the
// reversion point; a reversion that reaches no descriptor is an error. When no items
// remain, the walk goes on to the next descriptor, a colon or the end of the format.
template <class Sink, class Count>
constexpr int16_t walk(const Format& f, int32_t items, Count count, Sink& sink) {
    Cursor cur(f);
    const Node* d = nullptr;
    auto nonitem = [&](const Node& n) -> int16_t {
        switch (n.kind) {
            case Kind::Literal:
                return sink.literal(n);
            case Kind::X:
                return sink.move(n.rep);
            case Kind::Slash:
                return sink.next_record();
            default:
                return OK;
        }
    };
    int16_t st = OK;
    bool used_since_reversion = true;
    for (int32_t i = 0; i < items && st == OK; ++i) {
        const int32_t elements = count(i);
        for (int32_t k = 0; k < elements && st == OK; ++k) {
            for (;;) {
                const Cursor::Stop stop = cur.next(true, &d, nonitem, st);
                if (st != OK || stop == Cursor::Stop::Data) break;
                if (!used_since_reversion) {
                    st = NO_DESCRIPTOR;
                    break;
                }
                used_since_reversion = false;
                st = sink.next_record();
                if (st != OK) break;
                cur.revert();
            }
            if (st != OK) break;
            st = sink.data(*d, i, k);
            cur.consumed();
            used_since_reversion = true;
        }
    }
    if (st != OK) return st;
    cur.next(false, &d, nonitem, st);
    const int16_t end = sink.finish();
    return st != OK ? st : end;
}

}  // namespace recio::fmt
