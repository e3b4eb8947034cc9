// Text record input: records from text files or from a text value, items by format.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recio/Format.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Unit.h"

namespace recio {
namespace {

using detail::Unit;

// Record characters beyond this column read as blanks; no format of the program looks
// past column 80, and a longer line is consumed to its end all the same.
constexpr auto MAX_RECORD = static_cast<int32_t>(detail::MAX_TEXT);
}  // namespace

// Sixteen bytes at a time where the processor compares them at once: a line is seldom longer,
// so most records take one step.
const char* detail::line_end(const char* p, const char* limit) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; limit - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
    }
#endif
    while (p < limit && *p != '\n' && *p != '\r') ++p;
    return p;
}

namespace {
using detail::line_end;

class RecordSource {
public:
    // A text file unit.
    explicit RecordSource(Unit* u) : u_(u) {}
    // An internal read: the text is the only record.
    explicit RecordSource(std::string_view text) : text_(text) {}

    // Makes the next record current. Returns OK, END_OF_FILE (no byte before the end of
    // the file) or READ_ERROR.
    int16_t next() {
        pos_ = 0;
        if (!u_) {
            if (used_) return END_OF_FILE;
            used_ = true;
            rec_ = text_.data();
            len_ = static_cast<int32_t>(text_.size());
            return OK;
        }
        // A record ends at CR LF, at a lone LF or at a lone CR; every other byte is data.
        // A record whose end lies in the input window is used where it stands.
        if (take_in_window()) return OK;
        // An empty window (the file's first record) is refilled first, so that the record is
        // mostly taken where it stands all the same.
        if (u_->in_pos == u_->in_len) {
            const int c = detail::peek_byte(*u_);
            if (c == -1) return END_OF_FILE;
            if (c == -2) return READ_ERROR;
            if (take_in_window()) return OK;
        }
        len_ = 0;
        rec_ = line_;
        int c = detail::next_byte(*u_);
        if (c == -1) return END_OF_FILE;
        for (;;) {
            if (c == -2) return READ_ERROR;
            if (c == -1 || c == '\n') break;
            if (c == '\r') {
                int n = detail::peek_byte(*u_);
                if (n == -2) return READ_ERROR;
                if (n == '\n') detail::next_byte(*u_);
                break;
            }
            if (len_ < MAX_RECORD) line_[len_++] = static_cast<char>(c);
            c = detail::next_byte(*u_);
        }
        detail::count_record(*u_);
        return OK;
    }

    void attach(Unit* u) { u_ = u; }
    // The current record's characters, at most MAX_RECORD.
    std::string_view text() const { return {rec_, static_cast<std::size_t>(len_)}; }

    // The next n characters of the record (blanks past its end) into dst, or skipped.
    void take(char* dst, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t at = pos_ + i;
            if (dst) dst[i] = at < len_ ? rec_[at] : ' ';
        }
        pos_ += n;
    }
    char at(int32_t i) const { return i < len_ ? rec_[i] : ' '; }
    int32_t pos() const { return pos_; }
    void advance(int32_t n) { pos_ += n; }
    int32_t record_number() const { return u_ ? u_->records : 1; }

private:
    bool take_in_window() {
        Unit& u = *u_;
        const char* const p = u.buf + u.in_pos;
        const char* const limit = u.buf + u.in_len;
        const char* const e = line_end(p, limit);
        // A CR as the window's last byte needs the byte after it to know the record end.
        if (e == limit || (*e == '\r' && e + 1 == limit)) return false;
        const int32_t ends = *e == '\r' && e[1] == '\n' ? 2 : 1;
        rec_ = p;
        len_ = static_cast<int32_t>(std::min<std::ptrdiff_t>(e - p, MAX_RECORD));
        detail::consume(u, static_cast<int32_t>(e - p) + ends);
        detail::count_record(u);
        return true;
    }

    Unit* u_ = nullptr;
    std::string_view text_;
    bool used_ = false;
    const char* rec_ = nullptr;
    int32_t len_ = 0;
    int32_t pos_ = 0;
    char line_[MAX_RECORD];
};

bool is_blank(char c) {
    return c == ' ';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A numeric field is the next w characters, or fewer when a comma ends it early; *used is
// what the field takes of the record (the comma included). Returns the field's length.
int32_t numeric_field(const RecordSource& src, int32_t w, int32_t* used) {
    const int32_t start = src.pos();
    for (int32_t i = 0; i < w; ++i)
        if (src.at(start + i) == ',') {
            *used = i + 1;
            return i;
        }
    *used = w;
    return w;
}

// Iw: blanks anywhere are ignored, an optional sign leads the digits, a comma ends the
// field early, an all-blank field is 0.
int16_t read_int(RecordSource& src, int32_t w, int64_t lo, int64_t hi, int64_t& out) {
    const int32_t start = src.pos();
    bool neg = false, any_sign = false, any_digit = false;
    int64_t v = 0;
    int32_t used;
    const int32_t len = numeric_field(src, w, &used);
    for (int32_t i = 0; i < len; ++i) {
        char c = src.at(start + i);
        if (is_blank(c)) continue;
        if ((c == '+' || c == '-') && !any_sign && !any_digit) {
            any_sign = true;
            neg = c == '-';
            continue;
        }
        if (!is_digit(c)) return BAD_CHARACTER;
        any_digit = true;
        if (v <= hi + 1) v = v * 10 + (c - '0');  // stays above any range once too large
    }
    src.advance(used);
    if (neg) v = -v;
    if (v < lo || v > hi) return OUT_OF_RANGE;
    out = v;
    return OK;
}

// Fw.d: sign, digits, point and fraction, then an exponent (E or D in either case with an
// optional sign, or a sign directly); without a point the last d digits are the fraction.
// The value is the nearest single-precision real; beyond the largest real is an error,
// below the smallest one reads as the nearest representable value (a denormal or 0).
int16_t read_real(RecordSource& src, int32_t w, int32_t d, float& out) {
    int32_t start = src.pos();
    char mant[80];
    int nm = 0;
    bool neg = false, seen_sign = false, seen_digit = false, seen_point = false;
    bool in_exp = false, exp_neg = false, exp_sign = false, exp_digit = false;
    long frac_shift = 0, int_dropped = 0, exp = 0;
    int32_t used;
    const int32_t len = numeric_field(src, w, &used);
    for (int32_t i = 0; i < len; ++i) {
        char c = src.at(start + i);
        if (is_blank(c)) continue;
        if (!in_exp) {
            if ((c == '+' || c == '-') && !seen_sign && !seen_digit && !seen_point) {
                seen_sign = true;
                neg = c == '-';
            } else if (is_digit(c)) {
                // The mantissa keeps up to 60 significant digits; leading zeros only
                // shift the point, later digits past 60 only scale the value.
                seen_digit = true;
                if (nm == 0 && c == '0') {
                    if (seen_point) ++frac_shift;
                } else if (nm < 60) {
                    mant[nm++] = c;
                    if (seen_point) ++frac_shift;
                } else if (!seen_point) {
                    ++int_dropped;
                }
            } else if (c == '.' && !seen_point) {
                seen_point = true;
            } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
                in_exp = true;
            } else if ((c == '+' || c == '-') && (seen_digit || seen_point)) {
                in_exp = true;
                exp_sign = true;
                exp_neg = c == '-';
            } else {
                return BAD_CHARACTER;
            }
        } else {
            if ((c == '+' || c == '-') && !exp_sign && !exp_digit) {
                exp_sign = true;
                exp_neg = c == '-';
            } else if (is_digit(c)) {
                exp_digit = true;
                if (exp < 100000) exp = exp * 10 + (c - '0');
            } else {
                return BAD_CHARACTER;
            }
        }
    }
    if (in_exp && !exp_digit) return BAD_CHARACTER;
    src.advance(used);
    if (exp_neg) exp = -exp;
    long scale = exp + int_dropped - (seen_point ? frac_shift : d);
    if (nm == 0) {
        out = neg ? -0.0f : 0.0f;
        return OK;
    }
    char text[100];
    std::memcpy(text, mant, static_cast<std::size_t>(nm));
    int n = nm;
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "e%ld", scale);
    text[n] = 0;
    errno = 0;
    float v = std::strtof(text, nullptr);
    if (std::isinf(v)) return OUT_OF_RANGE;
    out = neg ? -v : v;
    return OK;
}

int16_t store_chars(RecordSource& src, const fmt::Node& d, const Item& it, int32_t k) {
    if (it.kind != ItemKind::Chars) return WRONG_ITEM_TYPE;
    char* p = static_cast<char*>(it.ptr) + static_cast<std::ptrdiff_t>(it.elem_len) * k;
    int32_t len = it.elem_len;
    if (d.w == 0) {
        src.take(p, len);
    } else if (d.w >= len) {
        src.advance(d.w - len);
        src.take(p, len);
    } else {
        src.take(p, d.w);
        std::memset(p + d.w, ' ', static_cast<std::size_t>(len - d.w));
    }
    return OK;
}

int16_t store(RecordSource& src, const fmt::Node& d, const Item& it, int32_t k) {
    switch (d.kind) {
        case fmt::Kind::A:
            return store_chars(src, d, it, k);
        case fmt::Kind::I: {
            int64_t v = 0;
            if (it.kind == ItemKind::Int16) {
                int16_t st = read_int(src, d.w, -32768, 32767, v);
                if (st != OK) return st;
                int16_t x = static_cast<int16_t>(v);
                std::memcpy(static_cast<char*>(it.ptr) + static_cast<std::ptrdiff_t>(2) * k, &x, 2);
                return OK;
            }
            if (it.kind == ItemKind::Int32) {
                int16_t st = read_int(src, d.w, INT32_MIN, INT32_MAX, v);
                if (st != OK) return st;
                int32_t x = static_cast<int32_t>(v);
                std::memcpy(static_cast<char*>(it.ptr) + static_cast<std::ptrdiff_t>(4) * k, &x, 4);
                return OK;
            }
            return WRONG_ITEM_TYPE;
        }
        case fmt::Kind::F: {
            if (it.kind != ItemKind::Real32) return WRONG_ITEM_TYPE;
            float v = 0;
            int16_t st = read_real(src, d.w, d.m, v);
            if (st != OK) return st;
            std::memcpy(static_cast<char*>(it.ptr) + static_cast<std::ptrdiff_t>(4) * k, &v, 4);
            return OK;
        }
        default:
            return WRONG_ITEM_TYPE;
    }
}

// What a format's walk does on an input record.
struct InputSink {
    RecordSource& src;
    const Item* items;

    int16_t literal(const fmt::Node&) { return LITERAL_IN_INPUT; }
    int16_t move(int16_t n) {
        src.advance(n);
        return OK;
    }
    int16_t next_record() { return src.next(); }
    int16_t data(const fmt::Node& d, int32_t i, int32_t k) { return store(src, d, items[i], k); }
    // The rest of the current record is skipped: it was consumed with the record.
    int16_t finish() { return OK; }
};

int16_t run_read(RecordSource& src, Unit* u, const fmt::Format& f,
                 std::initializer_list<Item> items) {
    auto failed = [&](int16_t st) {
        bool eof = st == END_OF_FILE;
        if (u)
            detail::set_error(st, u, true, u->records, eof ? 1 : src.pos() + 1);
        else
            detail::set_error(st);
        return st;
    };
    if (f.error) return failed(f.error);
    int16_t st = src.next();
    if (st != OK) return failed(st);
    InputSink sink{src, items.begin()};
    st = fmt::walk(
        f, static_cast<int32_t>(items.size()), [&](int32_t i) { return items.begin()[i].count; },
        sink);
    if (st != OK) return failed(st);
    return OK;
}

// The unit of a formatted read statement, or nullptr with the status.
Unit* input_unit(int16_t unit, int16_t& status) {
    Unit* u = detail::find(unit);
    if (!u || unit == CONSOLE) {
        detail::set_error(NOT_CONNECTED);
        status = NOT_CONNECTED;
        return nullptr;
    }
    if (!u->formatted) {
        detail::set_error(WRONG_FORM, u, false, 0, 0);
        status = WRONG_FORM;
        return nullptr;
    }
    detail::mark_last(*u, detail::LastOp::Read);
    return u;
}

}  // namespace

int16_t detail::read_parsed(int16_t unit, const fmt::Format& f, std::initializer_list<Item> items) {
    int16_t status;
    Unit* u = input_unit(unit, status);
    if (!u) return status;
    RecordSource src(u);
    return run_read(src, u, f, items);
}

int16_t detail::read_text_general(int16_t unit, std::string_view& text) {
    int16_t status;
    Unit* u = input_unit(unit, status);
    if (!u) return status;
    static RecordSource src(u);  // holds a record read piece by piece after the statement
    src.attach(u);
    const int16_t st = src.next();
    if (st != OK) {
        detail::set_error(st, u, true, u->records, 1);
        return st;
    }
    text = src.text();
    return OK;
}

int16_t detail::read_internal_parsed(std::string_view text, const fmt::Format& f,
                                     std::initializer_list<Item> items) {
    RecordSource src(text);
    return run_read(src, nullptr, f, items);
}

int16_t read_items(int16_t unit, const char* format, std::initializer_list<Item> items) {
    int16_t status;
    Unit* u = input_unit(unit, status);
    if (!u) return status;
    fmt::Format f;
    fmt::parse(format, f);
    RecordSource src(u);
    return run_read(src, u, f, items);
}

int16_t read_internal_items(std::string_view text, const char* format,
                            std::initializer_list<Item> items) {
    fmt::Format f;
    fmt::parse(format, f);
    RecordSource src(text);
    return run_read(src, nullptr, f, items);
}

}  // namespace recio
