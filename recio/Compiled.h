// Format constants compiled while the program is built.
//
//   recio::write(unit, recio::format<"('#XMAX',I6)">, xmax);
//
// recio::format<"..."> parses its text with the parser of recio/Format.h during the
// build; a malformed constant is a build error. For a statement whose items are single
// values, the walk of the format is carried out during the build as well, over as many
// items as the statement passes: what remains is a fixed list of steps (literal text,
// moves, record ends, one field per item, or the error the walk ends with), and the
// statement runs as code generated from that list. Items with a count known only at run
// time (recio::array and the like) take the run-time walk over the parsed constant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "recio/Format.h"
#include "recio/Item.h"
#include "recio/Status.h"

namespace recio {

// The text of a format constant as a template argument.
template <std::size_t N>
struct FixedString {
    char text[N]{};
    consteval FixedString(const char (&s)[N]) {  // NOLINT: implicit on purpose
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

template <FixedString S>
struct Compiled {
    static constexpr std::string_view text = S.view();
    static constexpr fmt::Format format = fmt::parse(S.view());
    static_assert(format.error != FORMAT_SYNTAX, "malformed format constant");
    static_assert(format.error != TOO_MANY_GROUPS,
                  "format constant: groups nest deeper than 9 inside the outer parentheses");
    static_assert(format.error == 0, "format constant is not valid");
};

// A format constant: recio::format<"(A8,1X,A8)">.
template <FixedString S>
inline constexpr Compiled<S> format{};

namespace plan {

// What a statement does, step by step, once its format has been walked over its items.
enum class Op : uint8_t {
    Text,        // literal text: pool[a .. a+b)
    Move,        // nX: a columns
    NextRecord,  // '/' or reversion
    Data,        // item a by the descriptor kind, w, m
    Fail,        // the walk ends with status a
};

struct Step {
    Op op = Op::Text;
    fmt::Kind kind = fmt::Kind::A;
    int16_t a = 0;
    int16_t b = 0;
    int16_t w = 0;
    int16_t m = 0;
};

constexpr int MAX_STEPS = 128;
constexpr int MAX_POOL = 512;

// The steps of the walk, in a list of fixed capacity. Steps from trailing on are those
// after the last item (carried out up to the next descriptor, colon or end); finish says
// whether the statement's last record is ended (the walk went well up to the items' end).
struct Draft {
    Step steps[MAX_STEPS]{};
    char pool[MAX_POOL]{};
    int16_t count = 0;
    int16_t pool_used = 0;
    int16_t trailing = 0;
    bool finish = false;
    bool overflow = false;  // too long to compile: the statement walks at run time
};

// The sink of the walk while the program is built: every step succeeds and is noted.
struct Recorder {
    Draft& d;

    constexpr int16_t add(const Step& s) {
        if (d.count >= MAX_STEPS) {
            d.overflow = true;
        } else {
            d.steps[d.count++] = s;
        }
        return OK;
    }
    constexpr int16_t literal(const fmt::Node& n, std::string_view text) {
        if (d.pool_used + static_cast<int>(text.size()) > MAX_POOL) {
            d.overflow = true;
            return OK;
        }
        Step s{Op::Text};
        s.a = d.pool_used;
        s.b = static_cast<int16_t>(n.lit_len);
        for (char c : text) d.pool[d.pool_used++] = c;
        return add(s);
    }
    constexpr int16_t move(int16_t n) {
        Step s{Op::Move};
        s.a = n;
        return add(s);
    }
    constexpr int16_t next_record() { return add({Op::NextRecord}); }
    constexpr int16_t data(const fmt::Node& n, int32_t item, int32_t) {
        Step s{Op::Data, n.kind};
        s.a = static_cast<int16_t>(item);
        s.w = n.w;
        s.m = n.m;
        add(s);
        d.trailing = d.count;
        return OK;
    }
    constexpr int16_t finish() {
        d.finish = true;
        return OK;
    }
};

// The walk needs the literal's text, which the recorder copies.
struct RecordingSink {
    const fmt::Format& f;
    Recorder r;
    constexpr int16_t literal(const fmt::Node& n) { return r.literal(n, f.literal(n)); }
    constexpr int16_t move(int16_t n) { return r.move(n); }
    constexpr int16_t next_record() { return r.next_record(); }
    constexpr int16_t data(const fmt::Node& n, int32_t i, int32_t k) { return r.data(n, i, k); }
    constexpr int16_t finish() { return r.finish(); }
};

// The steps of a statement with this format and this many single items.
constexpr Draft record(const fmt::Format& f, int32_t items) {
    Draft d;
    RecordingSink sink{f, Recorder{d}};
    const int16_t st = fmt::walk(
        f, items, [](int32_t) { return 1; }, sink);
    if (st != OK) {
        Step s{Op::Fail};
        s.a = st;
        sink.r.add(s);
        d.trailing = d.count;
        d.finish = false;
    }
    return d;
}

// The steps in a list of their own size.
template <std::size_t NS, std::size_t NP>
struct Plan {
    Step steps[NS + 1]{};
    char pool[NP + 1]{};
};

template <std::size_t NS, std::size_t NP>
constexpr Plan<NS, NP> shrink(const Draft& d) {
    Plan<NS, NP> p;
    for (std::size_t i = 0; i < NS; ++i) p.steps[i] = d.steps[i];
    for (std::size_t i = 0; i < NP; ++i) p.pool[i] = d.pool[i];
    return p;
}

// A format constant walked over N single items.
template <FixedString S, std::size_t N>
struct Planned {
    static constexpr Draft draft = record(Compiled<S>::format, static_cast<int32_t>(N));
    static constexpr bool fits = !draft.overflow;
    static constexpr std::size_t count = static_cast<std::size_t>(draft.count);
    static constexpr std::size_t trailing = static_cast<std::size_t>(draft.trailing);
    static constexpr bool finish = draft.finish;
    static constexpr auto plan = shrink<count, static_cast<std::size_t>(draft.pool_used)>(draft);
};

// True for an item of one element (everything but a prepared Item, whose count is a
// run-time value).
template <class T>
inline constexpr bool single_v = !std::is_same_v<std::remove_cvref_t<T>, Item>;

}  // namespace plan
}  // namespace recio
