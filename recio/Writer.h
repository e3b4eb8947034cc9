// The builder of formatted output records, shared by the statements that walk a parsed
// format at run time and by the code generated for a format constant (recio/Compiled.h).
// Internal to recio and to that generated code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "recio/Compiled.h"
#include "recio/Format.h"
#include "recio/Item.h"
#include "recio/Status.h"
#include "recio/Unit.h"

namespace recio::detail {

// One output record being built on a unit. Characters are passed on as they come; a gap
// left by nX is filled with blanks only when a later character of the record follows.
// The pieces of a statement are gathered in a staging area and handed to the unit's buffer
// in one piece, at the end of each record or when the area is full. While the unit's buffer
// has room for a whole staging area, the area is that room itself, and handing it over is
// only counting its bytes as buffered: the bytes and the points where the buffer is written
// out are those of a separate area copied in.
class RecordWriter {
public:
    explicit RecordWriter(Unit& u) : u_(u) { seat(); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter() {
        spill();
        sync();
    }

    void begin() {
        column_ = 0;
        highest_ = 0;
        first_pending_ = u_.carriage;
    }
    int32_t column() const { return column_; }

    // Text at the current column. The common piece (no control character pending, the gap
    // and the text fitting the staging area) is copied here; the rest takes text_general.
    int16_t text(const char* p, int32_t n) {
        char* d = room(n);
        if (!d) return text_general(p, n);
        if (n <= 16)
            copy_short(d, p, n);
        else
            std::memcpy(d, p, static_cast<std::size_t>(n));
        return OK;
    }
    // The same for a length known when the program is built.
    template <int32_t N>
    int16_t text(const char* p) {
        if constexpr (N <= 0) {
            return OK;
        } else {
            char* d = room(N);
            if (!d) return text_general(p, N);
            std::memcpy(d, p, N);
            return OK;
        }
    }
    [[gnu::noinline]] int16_t text_general(const char* p, int32_t n);

    int16_t blanks(int32_t n) {
        static constexpr char spaces[] = "                                ";
        while (n > 0) {
            int32_t k = std::min<int32_t>(n, 32);
            int16_t st = text(spaces, k);
            if (st != OK) return st;
            n -= k;
        }
        return OK;
    }
    void move(int32_t n) { column_ += n; }

    int16_t end() {
        int16_t st = OK;
        if (!u_.carriage || highest_ == 0) st = out("\r\n", 2);
        detail::count_record(u_);
        if (st == OK) st = spill();
        if (st == OK && u_.write_through) {
            st = detail::flush(u_);
            seat();
        }
        return st;
    }
    // '/' and reversion: the record ends and the next one begins.
    int16_t next_record() {
        const int16_t st = end();
        begin();
        return st;
    }

private:
    // Where n characters of text go at the current column, the gap before them already
    // filled with blanks; nullptr when they take text_general. A short gap is filled by one
    // store of 16 blanks (the staging area has room for it past its end); the text then
    // overwrites what is beyond.
    char* room(int32_t n) {
        const int32_t gap = column_ - highest_;
        if (n <= 0 || first_pending_ || staged_ + gap + n > STAGE) return nullptr;
        char* d = stage_ + staged_;
        if (gap > 0) {
            static constexpr char spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            if (gap <= 16)
                std::memcpy(d, spaces, 16);
            else
                std::memset(d, ' ', static_cast<std::size_t>(gap));
            d += gap;
        }
        staged_ += gap + n;
        highest_ = column_ + n;
        column_ = highest_;
        return d;
    }

    // The first character of a record on a carriage-control unit: it takes column 1 and
    // selects the line advance, which is written in its place.
    int16_t control(char c);

    int16_t out(const char* p, int32_t n) {
        if (staged_ + n > STAGE) {
            int16_t st = spill();
            if (st != OK) return st;
            if (n > STAGE) {
                st = detail::put(u_, p, n);
                seat();
                return st;
            }
        }
        char* d = stage_ + staged_;
        if (n <= 16)
            copy_short(d, p, n);
        else
            std::memcpy(d, p, static_cast<std::size_t>(n));
        staged_ += n;
        return OK;
    }
    int16_t spill() {
        if (staged_ == 0) return OK;
        const int32_t n = staged_;
        staged_ = 0;
        if (stage_ != local_) {
            u_.out_len += n;  // the area was the buffer's own room
            seat();
            return OK;
        }
        const int16_t st = detail::put(u_, local_, n);
        seat();
        return st;
    }
    // The staging area for what follows: the room at the end of the unit's buffer when it
    // holds a whole area and the blanks stored past it, else the writer's own.
    void seat() { stage_ = u_.cap - u_.out_len >= STAGE + 16 ? u_.buf + u_.out_len : local_; }

    // The record state is kept here while the statement runs (the staged characters cannot
    // alias it) and written back to the unit when the statement ends.
    void sync() { keep_record_state(u_, column_, highest_, first_pending_); }

    static constexpr int32_t STAGE = 512;
    Unit& u_;
    int32_t column_ = 0;
    int32_t highest_ = 0;
    bool first_pending_ = false;
    int32_t staged_ = 0;
    char* stage_ = nullptr;
    char local_[STAGE + 16];
};

// The unit of a formatted write statement, ready for its first record; nullptr with the
// status when the statement cannot write. A unit whose last statement wrote needs nothing
// more.
Unit* output_unit_entry(int16_t unit, int16_t& status);
inline Unit* output_unit(int16_t unit, int16_t& status) {
    Unit* u = find(unit);
    if (u && u->formatted && u->last == LastOp::Write) return u;
    return output_unit_entry(unit, status);
}
// Records the failure of a write statement and returns its status.
int16_t statement_failed(int16_t status, const Unit* u, int32_t column = 0);

// Iw.m: at least m digits (0 has no significant digits), a minus sign before negative
// values, right-justified; too wide gives w asterisks.
int16_t render_int(RecordWriter& w, int64_t value, int32_t width, int32_t min_digits);
// w asterisks: an integer too wide for its field.
int16_t render_stars(RecordWriter& w, int32_t width);
// Element k of an item by a data descriptor.
int16_t render(RecordWriter& w, const fmt::Node& d, const Item& it, int32_t k);

// One or more records written straight into the unit's buffer, which the statement has
// found to have room for all of them: the same characters, columns and line ends as
// RecordWriter on a unit without carriage control whose records are not written out one
// by one, with no room check per piece. A gap left by nX is filled with blanks only when a
// later character of the record follows.
class DirectWriter {
public:
    explicit DirectWriter(char* at) : record_(at), high_(at), col_(at) {}

    [[gnu::always_inline]] int16_t text(const char* p, int32_t n) {
        if (n <= 0) return OK;
        char* d = place(n);
        if (n <= 16)
            copy_short(d, p, n);
        else
            std::memcpy(d, p, static_cast<std::size_t>(n));
        return OK;
    }
    template <int32_t N>
    [[gnu::always_inline]] int16_t text(const char* p) {
        if constexpr (N > 0) std::memcpy(place(N), p, N);
        return OK;
    }
    [[gnu::always_inline]] int16_t blanks(int32_t n) {
        if (n > 0) std::memset(place(n), ' ', static_cast<std::size_t>(n));
        return OK;
    }
    void move(int32_t n) { col_ += n; }
    int16_t end() {
        high_[0] = '\r';
        high_[1] = '\n';
        ++records_;
        return OK;
    }
    int16_t next_record() {
        end();
        record_ = col_ = high_ = high_ + 2;
        return OK;
    }

    // After the last record's end: where the written bytes end, the records written, and
    // the last record's columns.
    char* written_end() const { return high_ + 2; }
    int32_t records() const { return records_; }
    int32_t column() const { return static_cast<int32_t>(col_ - record_); }
    int32_t highest() const { return static_cast<int32_t>(high_ - record_); }

private:
    // Where n characters go, the gap before them filled with blanks; a short gap by one store
    // of 16 blanks (the statement's room has 16 bytes to spare past its end for it).
    [[gnu::always_inline]] char* place(int32_t n) {
        if (col_ > high_) {
            static constexpr char spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            if (col_ - high_ <= 16)
                std::memcpy(high_, spaces, 16);
            else
                std::memset(high_, ' ', static_cast<std::size_t>(col_ - high_));
        }
        char* d = col_;
        col_ += n;
        high_ = col_;
        return d;
    }

    char* record_;  // the current record's first character
    char* high_;    // just past its last character
    char* col_;     // the current column
    int32_t records_ = 0;
};

// w asterisks, w known when the program is built: an integer too wide for its field.
template <int32_t W, class Wr>
[[gnu::always_inline]] inline int16_t render_stars(Wr& w) {
    if constexpr (W > 72) {
        return render_stars(w, W);
    } else {
        static constexpr char stars[] =
            "************************************************************************";
        return w.template text<W>(stars);
    }
}

// Iw.m with w and m known when the program is built; the same characters as render_int.
template <int32_t W, int32_t M, class Wr>
[[gnu::always_inline]] inline int16_t render_int(Wr& w, int64_t value) {
    if constexpr (M >= 36) {
        return DIGITS_TOO_LARGE;
    } else if constexpr (W > 72) {
        return render_int(w, value, W, M);
    } else if constexpr (W == 1 && M <= 1) {
        // One column: a digit, blank for 0 without significant digits, else too wide.
        if (value >= 0 && value <= 9) {
            const char c = M == 0 && value == 0 ? ' ' : static_cast<char>('0' + value);
            return w.template text<1>(&c);
        }
        return render_stars<1>(w);
    } else {
        // The field is the last W characters of buf: blanks, then the sign and digits
        // placed from the right.
        // Room for 35 leading zeros or 20 digits, and the sign.
        constexpr int32_t B = W > 40 ? W : 40;
        char buf[B];
        std::memset(buf + B - W, ' ', W);
        char* p = buf + B;
        uint64_t mag =
            value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
        if constexpr (M >= 1) {
            do {
                *--p = static_cast<char>('0' + mag % 10);
                mag /= 10;
            } while (mag > 0);
        } else {
            for (; mag > 0; mag /= 10) *--p = static_cast<char>('0' + mag % 10);
        }
        if constexpr (M > 1)
            while (buf + B - p < M) *--p = '0';
        if (value < 0) *--p = '-';
        if (buf + B - p > W) return render_stars<W>(w);
        return w.template text<W>(buf + B - W);
    }
}

// Whether a field of a compiled statement is written without render(): a character item by
// A, or an integer by Iw.m of at most 72 columns and 35 digits. Only such fields can be
// written straight into the buffer: they cannot fail, and their width is known before they
// are written.
template <fmt::Kind K, int16_t W, int16_t M, class T>
inline constexpr bool plain_field_v =
    (K == fmt::Kind::A && std::is_convertible_v<const T&, std::string_view>) ||
    (K == fmt::Kind::I && (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)&&W <= 72 &&
     M < 36);

// A field of a compiled statement: the descriptor is known when the program is built,
// and so is the item's type. A character item by A and an integer by I are written here;
// any other pairing takes render(), which gives the same status as the run-time walk.
template <fmt::Kind K, int16_t W, int16_t M, class Wr, class T>
[[gnu::always_inline]] inline int16_t write_field(Wr& w, const T& v) {
    if constexpr (K == fmt::Kind::A && std::is_convertible_v<const T&, std::string_view>) {
        const std::string_view s = v;
        const auto len = static_cast<int32_t>(s.size());
        if constexpr (W == 0) {
            return w.text(s.data(), len);
        } else if constexpr (requires { T::capacity; }) {
            // A fixed-length text: its length is known too.
            if constexpr (W > static_cast<int32_t>(T::capacity)) {
                const int16_t st = w.blanks(W - static_cast<int32_t>(T::capacity));
                if (st != OK) return st;
                return w.template text<static_cast<int32_t>(T::capacity)>(s.data());
            } else {
                return w.template text<W>(s.data());
            }
        } else {
            if (W > len) {
                const int16_t st = w.blanks(W - len);
                if (st != OK) return st;
                return w.text(s.data(), len);
            }
            return w.text(s.data(), W);
        }
    } else if constexpr (K == fmt::Kind::I &&
                         (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)) {
        return render_int<W, M>(w, v);
    } else {
        static_assert(std::is_same_v<Wr, RecordWriter>, "a field that render() writes");
        fmt::Node n{K};
        n.w = W;
        n.m = M;
        return render(w, n, item(v), 0);
    }
}

template <class P, std::size_t I, class Wr, class Items>
[[gnu::always_inline]] inline int16_t write_step(Wr& w, const Items& items) {
    constexpr plan::Step s = P::plan.steps[I];
    if constexpr (s.op == plan::Op::Text) {
        return w.template text<s.b>(P::plan.pool + s.a);
    } else if constexpr (s.op == plan::Op::Move) {
        w.move(s.a);
        return OK;
    } else if constexpr (s.op == plan::Op::NextRecord) {
        return w.next_record();
    } else if constexpr (s.op == plan::Op::Data) {
        return write_field<s.kind, s.w, s.m>(w, std::get<s.a>(items));
    } else {
        return s.a;
    }
}

// Steps First, First+1, ... up to the first that fails; returns its status, or 0.
template <class P, std::size_t First, class Wr, class Items, std::size_t... I>
[[gnu::always_inline]] inline int16_t write_steps(Wr& w, const Items& items,
                                                  std::index_sequence<I...>) {
    int16_t st = OK;
    (void)(((st = write_step<P, First + I>(w, items)) == OK) && ...);
    return st;
}

// Whether step I of a statement can be written straight into the buffer.
template <class P, std::size_t I, class Items>
constexpr bool direct_step() {
    constexpr plan::Step s = P::plan.steps[I];
    if constexpr (s.op == plan::Op::Data) {
        using T = std::remove_cvref_t<std::tuple_element_t<s.a, Items>>;
        return plain_field_v<s.kind, s.w, s.m, T>;
    } else {
        return s.op != plan::Op::Fail;
    }
}
// The most characters step I writes: literal text, the blanks of a move (written only
// before later characters), a record's line end, a field's width or a character item's
// length.
template <class P, std::size_t I, class Items>
int64_t step_room(const Items& items) {
    constexpr plan::Step s = P::plan.steps[I];
    if constexpr (s.op == plan::Op::Text) {
        return s.b;
    } else if constexpr (s.op == plan::Op::Move) {
        return s.a;
    } else if constexpr (s.op == plan::Op::NextRecord) {
        return 2;
    } else if constexpr (s.op == plan::Op::Data) {
        if constexpr (s.w > 0) {
            return s.w;
        } else {
            return static_cast<int64_t>(std::string_view(std::get<s.a>(items)).size());
        }
    } else {
        return 0;
    }
}
template <class P, class Items, std::size_t... I>
constexpr bool direct_steps(std::index_sequence<I...>) {
    return (direct_step<P, I, Items>() && ...);
}
template <class P, class Items, std::size_t... I>
int64_t steps_room(const Items& items, std::index_sequence<I...>) {
    // and the last record's line end, and 16 bytes for the store of a short gap's blanks
    return (int64_t{2 + 16} + ... + step_room<P, I>(items));
}

// The statement's records written straight into the unit's buffer, every call inlined: what
// is left is stores of the literals and fields, and the few comparisons of the integers and
// the character items' lengths.
template <class P, class Items>
[[gnu::always_inline]] inline void write_direct(Unit& u, const Items& items) {
    DirectWriter w(u.buf + u.out_len);
    write_steps<P, 0>(w, items, std::make_index_sequence<P::count>{});
    w.end();
    u.out_len = static_cast<int32_t>(w.written_end() - u.buf);
    u.records += w.records();
    keep_record_state(u, w.column(), w.highest(), false);
}

// A write statement with a compiled format that takes the RecordWriter.
template <class P, class... T>
int16_t write_planned_general(int16_t unit, const T&... items) {
    int16_t status;
    Unit* u = output_unit(unit, status);
    if (!u) return status;
    const auto refs = std::forward_as_tuple(items...);
    RecordWriter w(*u);
    w.begin();
    int16_t st = write_steps<P, 0>(w, refs, std::make_index_sequence<P::trailing>{});
    if constexpr (P::finish) {
        if (st == OK) {
            st = write_steps<P, P::trailing>(w, refs,
                                             std::make_index_sequence<P::count - P::trailing>{});
            const int16_t e = w.end();
            if (st == OK) st = e;
        }
    }
    if (st != OK) return statement_failed(st, u, w.column());
    return OK;
}

// A write statement with a compiled format: P is the format walked over the items. A
// statement that cannot fail, on a unit whose last statement wrote, without carriage control
// and whose records are not written out one by one, is written straight into the buffer
// when it has room for all of it; the rest takes the RecordWriter.
template <class P, class... T>
[[gnu::always_inline]] inline int16_t write_planned(int16_t unit, const T&... items) {
    const auto refs = std::forward_as_tuple(items...);
    using Items = std::remove_cvref_t<decltype(refs)>;
    if constexpr (P::finish && direct_steps<P, Items>(std::make_index_sequence<P::count>{})) {
        Unit* u = find(unit);
        if (u && u->formatted && u->last == LastOp::Write && !u->carriage && !u->write_through &&
            steps_room<P>(refs, std::make_index_sequence<P::count>{}) <= u->cap - u->out_len) {
            write_direct<P>(*u, refs);
            return OK;
        }
    }
    return write_planned_general<P>(unit, items...);
}

}  // namespace recio::detail
