// Formatted and list-directed output records.
#include <cstdio>
#include <cstring>

#include "recio/Format.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Unit.h"
#include "recio/Writer.h"

namespace recio {
namespace detail {
namespace {

// The bytes that stand for a carriage-control character at the start of a record.
std::string_view line_advance(char c) {
    // A digit d from 2 to 9 gives d + 1 line feeds, so '2' leaves two empty lines. Characters not
    // listed, the blank among them, advance by one line.
    switch (c) {
        case '0':
            return "\r\n\n";
        case '1':
            return "\r\n\f";
        case '+':
            return "\r";
        case '&':
            return "";
        case '2':
            return "\r\n\n\n";
        case '3':
            return "\r\n\n\n\n";
        case '4':
            return "\r\n\n\n\n\n";
        case '5':
            return "\r\n\n\n\n\n\n";
        case '6':
            return "\r\n\n\n\n\n\n\n";
        case '7':
            return "\r\n\n\n\n\n\n\n\n";
        case '8':
            return "\r\n\n\n\n\n\n\n\n\n";
        case '9':
            return "\r\n\n\n\n\n\n\n\n\n\n";
        default:
            return "\r\n";
    }
}

}  // namespace

// Writes the pending blanks and then the text. Empty text returns first, so a pending gap or
// control character waits for the next text that has characters.
int16_t RecordWriter::text_general(const char* p, int32_t n) {
    if (n <= 0) return OK;
    if (first_pending_) {
        // The first character of the record, a gap blank or the text's own, is the
        // carriage-control character.
        const bool gap = highest_ < column_;
        // control takes one column off the gap: with highest_ 0 and column_ 5 it raises highest_
        // to 1, and four blanks remain for the loop below. Without a gap, "1ABC" sends the advance
        // for '1' and goes on with "ABC".
        int16_t st = control(gap ? ' ' : *p);
        if (st != OK) return st;
        if (!gap) {
            ++p;
            --n;
        }
    }
    if (highest_ < column_) {
        static constexpr char spaces[] = "                                ";
        // A piece may not be longer than spaces, hence the steps of 32: a gap of 70 goes out as
        // 32, 32 and 6.
        for (int32_t gap = column_ - highest_; gap > 0; gap -= 32) {
            int16_t st = out(spaces, std::min<int32_t>(gap, 32));
            if (st != OK) return st;
        }
        highest_ = column_;
    }
    // A one-character text has been used up as the control character.
    if (n == 0) return OK;
    highest_ += n;
    column_ = highest_;
    return out(p, n);
}

// The control character counts as one column whatever bytes replace it: '&' sends none and '0'
// sends three, yet highest_ grows by one.
int16_t RecordWriter::control(char c) {
    first_pending_ = false;
    std::string_view adv = line_advance(c);
    ++highest_;
    column_ = std::max(column_, highest_);
    return out(adv.data(), static_cast<int32_t>(adv.size()));
}

// Fills a field that is too narrow for its number, in pieces no longer than stars. A width of zero
// or less writes nothing.
int16_t render_stars(RecordWriter& w, int32_t width) {
    static constexpr char stars[] = "********************************";
    for (int32_t left = width; left > 0; left -= 32) {
        int16_t st = w.text(stars, std::min<int32_t>(left, 32));
        if (st != OK) return st;
    }
    return OK;
}

// Digits are gathered lowest first, zeros are added up to min_digits, and the sign and the
// reversed digits are set at the right of the field. -7 with width 6 and min_digits 3 gathers
// "700" and gives two blanks and "-007".
int16_t render_int(RecordWriter& w, int64_t value, int32_t width, int32_t min_digits) {
    // Keeps digits within its 40 bytes: it holds at most 35 zero-filled digits, or the 19 of the
    // largest magnitude.
    if (min_digits >= 36) return DIGITS_TOO_LARGE;
    char digits[40];
    int nd = 0;
    // Adding 1 before negating keeps the smallest int64_t, whose negation does not fit, from
    // overflowing; -5 becomes 4 and then 5.
    uint64_t mag =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    // Zero yields no digit here, so with min_digits 0 its field comes out all blank.
    while (mag > 0) {
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    while (nd < min_digits) digits[nd++] = '0';
    int32_t len = nd + (value < 0 ? 1 : 0);
    // The sign counts in len: -12345 in width 5 needs 6 and becomes five stars.
    if (len > width) return render_stars(w, width);
    // The field is built whole (blanks, sign, digits) and written as one piece.
    char field[72];
    const int32_t pad = width - len;
    // A field wider than the array sends its blanks first; the array then holds only the sign and
    // digits, at most 36 bytes.
    if (width > static_cast<int32_t>(sizeof field)) {
        int16_t st = w.blanks(pad);
        if (st != OK) return st;
    }
    int32_t at = 0;
    if (width <= static_cast<int32_t>(sizeof field))
        for (; at < pad; ++at) field[at] = ' ';
    if (value < 0) field[at++] = '-';
    for (int i = nd - 1; i >= 0; --i) field[at++] = digits[i];
    return w.text(field, at);
}

namespace {

// Kinds other than Int16 are read as 4 bytes, so the caller must check the kind first. memcpy lets
// ptr be unaligned; k counts from 0 and is not checked against the item's count.
int64_t int_value(const Item& it, int32_t k) {
    if (it.kind == ItemKind::Int16) {
        int16_t v;
        std::memcpy(&v, static_cast<const char*>(it.ptr) + static_cast<std::ptrdiff_t>(2) * k, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, static_cast<const char*>(it.ptr) + static_cast<std::ptrdiff_t>(4) * k, 4);
    return v;
}

// What a format's walk does on an output record.
struct OutputSink {
    // The sink owns nothing: the writer, the format and the items must outlive the walk.
    RecordWriter& w;
    const fmt::Format& f;
    const Item* items;

    int16_t literal(const fmt::Node& n) {
        const std::string_view s = f.literal(n);
        return w.text(s.data(), static_cast<int32_t>(s.size()));
    }
    int16_t move(int16_t n) {
        w.move(n);
        return OK;
    }
    int16_t next_record() { return w.next_record(); }
    // i picks the item and k the element within it, so an array is rendered one element per call.
    int16_t data(const fmt::Node& d, int32_t i, int32_t k) { return render(w, d, items[i], k); }
    int16_t finish() { return w.end(); }
};

}  // namespace

int16_t render(RecordWriter& w, const fmt::Node& d, const Item& it, int32_t k) {
    switch (d.kind) {
        case fmt::Kind::A: {
            if (it.kind != ItemKind::Chars) return WRONG_ITEM_TYPE;
            const char* p =
                static_cast<const char*>(it.ptr) + static_cast<std::ptrdiff_t>(it.elem_len) * k;
            int32_t len = it.elem_len;
            // A width of 0 takes the element's own length. For "ABC", width 5 gives two blanks and
            // "ABC", and width 2 gives "AB".
            if (d.w == 0) return w.text(p, len);
            if (d.w > len) {
                int16_t st = w.blanks(d.w - len);
                if (st != OK) return st;
                return w.text(p, len);
            }
            return w.text(p, d.w);
        }
        case fmt::Kind::I:
            if (it.kind != ItemKind::Int16 && it.kind != ItemKind::Int32) return WRONG_ITEM_TYPE;
            return render_int(w, int_value(it, k), d.w, d.m);
        default:
            return WRONG_ITEM_TYPE;  // F is an input descriptor
    }
}

// Hands status back so that a caller can record the error and return in one step. The record
// reported is one past those counted: with 4 counted, the failure is placed in record 5.
int16_t statement_failed(int16_t status, const Unit* u, int32_t column) {
    set_error(status, u, u != nullptr, u ? u->records + 1 : 0, column);
    return status;
}

// A null result comes with both status and the error record set, so the caller only returns
// status. The form is tested first, so begin_write is not reached for an unformatted unit.
Unit* output_unit_entry(int16_t unit, int16_t& status) {
    Unit* u = find(unit);
    if (!u) {
        status = NOT_CONNECTED;
        set_error(NOT_CONNECTED);
        return nullptr;
    }
    if (!u->formatted) {
        status = WRONG_FORM;
        set_error(WRONG_FORM, u, false, 0, 0);
        return nullptr;
    }
    status = begin_write(*u);
    if (status != OK) {
        set_error(status, u, false, 0, 0);
        return nullptr;
    }
    return u;
}

int16_t write_parsed(int16_t unit, const fmt::Format& f, std::initializer_list<Item> items) {
    int16_t status;
    Unit* u = output_unit(unit, status);
    if (!u) return status;
    // A format that failed to parse is reported after the unit's checks, so the unit's own error
    // comes first.
    if (f.error) return statement_failed(f.error, u);
    RecordWriter w(*u);
    w.begin();
    OutputSink sink{w, f, items.begin()};
    const int16_t st = fmt::walk(
        f, static_cast<int32_t>(items.size()), [&](int32_t i) { return items.begin()[i].count; },
        sink);
    if (st != OK) return statement_failed(st, u, w.column());
    return OK;
}

}  // namespace detail

using detail::RecordWriter;
using detail::Unit;

int16_t write_text(int16_t unit, std::string_view text) {
    return write_text(unit, {}, text);
}

// A text record that takes the format's writer: a unit with carriage control or whose records
// are written out one by one, a record that does not fit the buffer, or a unit whose last
// statement did not write.
int16_t detail::write_text_general(int16_t unit, std::string_view head, std::string_view text) {
    return write(unit, format<"(A,A)">, head, text);
}

int16_t write_items(int16_t unit, const char* format, std::initializer_list<Item> items) {
    fmt::Format f;
    // The outcome of the parse stays in f.error, which write_parsed tests.
    fmt::parse(format, f);
    return detail::write_parsed(unit, f, items);
}

// Elements follow one another in fixed widths, without separators. Without carriage control, six
// Int32 values take 72 columns; a seventh would need 84, more than 80, and starts a new record. An
// empty list still writes one record.
int16_t print_items(int16_t unit, std::initializer_list<Item> items) {
    int16_t status;
    Unit* u = detail::output_unit(unit, status);
    if (!u) return status;

    RecordWriter w(*u);
    // The extra column is the control blank that new_record puts first, which leaves 80 for the
    // elements.
    const int32_t limit = u->carriage ? 81 : 80;
    int16_t st = OK;
    auto new_record = [&]() -> int16_t {
        w.begin();
        return u->carriage ? w.text(" ", 1) : int16_t{OK};
    };
    st = new_record();
    for (const Item& it : items) {
        for (int32_t k = 0; k < it.count && st == OK; ++k) {
            char field[24];
            const char* p;
            int32_t len;
            switch (it.kind) {
                case ItemKind::Chars:
                    p = static_cast<const char*>(it.ptr) +
                        static_cast<std::ptrdiff_t>(it.elem_len) * k;
                    len = it.elem_len;
                    break;
                case ItemKind::Int16:
                case ItemKind::Int32: {
                    int64_t v = detail::int_value(it, k);
                    // Each width is one more than the longest value, "-32768" or "-2147483648", so
                    // a blank always stands before the number.
                    len = it.kind == ItemKind::Int16 ? 7 : 12;
                    std::snprintf(field, sizeof field, "%*lld", static_cast<int>(len),
                                  static_cast<long long>(v));
                    p = field;
                    break;
                }
                case ItemKind::Real32:
                default: {
                    float v;
                    std::memcpy(
                        &v, static_cast<const char*>(it.ptr) + static_cast<std::ptrdiff_t>(4) * k,
                        4);
                    // Seven significant digits with sign and exponent take at most 13 characters,
                    // so len is always 15.
                    len = std::snprintf(field, sizeof field, "%15.7G", static_cast<double>(v));
                    p = field;
                    break;
                }
            }
            // An element is never split: one that does not fit the rest of the line starts
            // a new record, unless it is the first of its record.
            if (w.column() > 1 && w.column() + len > limit) {
                st = w.end();
                if (st == OK) st = new_record();
                if (st != OK) break;
            }
            st = w.text(p, len);
        }
        if (st != OK) break;
    }
    // The record is ended even after a failed transfer, but the first failure is the status that
    // is kept.
    int16_t e = w.end();
    if (st == OK) st = e;
    if (st != OK) return detail::statement_failed(st, u, w.column());
    return OK;
}

}  // namespace recio
