// Formats in the notation of the program's statements, parsed once into a flat list of
// nodes, and the cursor that walks a parsed format for one statement.
//
//   '...'   literal (an apostrophe inside is written twice)    A, Aw   character item
//   Iw, Iw.m  integer item                                       Fw.d    real item (input)
//   nX      move n columns right      /   end of record          :   stop if no items remain
//   r before a descriptor or a parenthesised group repeats it.
//
// Commas between the elements may be left out where no ambiguity arises ('A'/'B').
// Groups nest at most 9 deep inside the outer parentheses.
#pragma once

#include <cstdint>
#include <string_view>

namespace recio::fmt {

enum class Kind : uint8_t { Literal, A, I, F, X, Slash, Colon, Open, Close };

struct Node {
    Kind kind;
    int16_t rep = 1;    // repeat count (groups, A, I, F); X: the column count
    int16_t w = 0;      // field width; A without a width: 0
    int16_t m = 1;      // I: minimum digits; F: decimals
    int16_t match = 0;  // Open: index of its Close; Close: index of its Open
    uint16_t lit = 0;   // Literal: offset of its text in the literal pool
    uint16_t lit_len = 0;
};

constexpr int MAX_NODES = 96;
constexpr int MAX_LITERAL = 512;
constexpr int MAX_DEPTH = 9;

struct Format {
    int16_t error = 0;  // nonzero: the statement fails with this status
    int16_t count = 0;
    int16_t reversion = 0;   // node index where reversion restarts (an Open, or 0)
    int16_t data_count = 0;  // character, integer and real descriptors
    bool flat = false;       // no groups inside the outer parentheses, no repeat counts
    Node nodes[MAX_NODES];
    char pool[MAX_LITERAL];

    std::string_view literal(const Node& n) const { return {pool + n.lit, n.lit_len}; }
};

// The parsed form of a format constant, cached by the constant's address.
const Format& parsed(const char* text);
// Parses without the cache (tests, formats built at run time).
void parse(std::string_view text, Format& out);

// Walks a format for one statement. next() carries out every non-data node through the
// handler and stops at the next data descriptor (returned), at ':' when no items remain,
// or at the end of the format; reversion is the caller's decision.
class Cursor {
public:
    explicit Cursor(const Format& f) : f_(f) {}

    enum class Stop : uint8_t { Data, Colon, End };

    // handler(node) is called for Literal, X and Slash nodes in order; it returns a status
    // (0 goes on). Returns Stop::Data with the descriptor in *desc.
    template <class Handler>
    Stop next(bool items_remain, const Node** desc, Handler&& handler, int16_t& status);

    // After a data descriptor has been used: advance its repeat.
    void consumed();
    // Restart at the reversion point, with that group's repeat count afresh.
    void revert();

private:
    const Format& f_;
    int16_t pos_ = 1;        // node 0 is the outer Open
    int16_t data_left_ = 0;  // remaining repeats of the current data descriptor
    int16_t depth_ = 0;
    int16_t stack_open_[MAX_DEPTH + 1]{};
    int16_t stack_left_[MAX_DEPTH + 1]{};
};

template <class Handler>
Cursor::Stop Cursor::next(bool items_remain, const Node** desc, Handler&& handler,
                          int16_t& status) {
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

}  // namespace recio::fmt
