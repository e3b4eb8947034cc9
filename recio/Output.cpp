// Formatted and list-directed output records.
#include <cstdio>
#include <cstring>

#include "recio/Format.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Unit.h"

namespace recio {
namespace {

using detail::Unit;

// The bytes that stand for a carriage-control character at the start of a record.
std::string_view line_advance(char c) {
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

// One output record being built on a unit. Characters are passed on as they come; a gap
// left by nX is filled with blanks only when a later character of the record follows.
// The pieces of a statement are gathered in a small staging area and handed to the unit's
// buffer in one piece, at the end of each record or when the area is full.
class RecordWriter {
public:
    explicit RecordWriter(Unit& u) : u_(u) {}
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
        const int32_t gap = column_ - highest_;
        if (n > 0 && !first_pending_ && staged_ + gap + n <= STAGE) {
            char* d = stage_ + staged_;
            for (int32_t i = 0; i < gap; ++i) d[i] = ' ';
            d += gap;
            if (n <= 16) {
                for (int32_t i = 0; i < n; ++i) d[i] = p[i];
            } else {
                std::memcpy(d, p, static_cast<std::size_t>(n));
            }
            staged_ += gap + n;
            highest_ = column_ + n;
            column_ = highest_;
            return OK;
        }
        return text_general(p, n);
    }

    [[gnu::noinline]] int16_t text_general(const char* p, int32_t n) {
        if (n <= 0) return OK;
        if (first_pending_) {
            // The first character of the record, a gap blank or the text's own, is the
            // carriage-control character.
            const bool gap = highest_ < column_;
            int16_t st = control(gap ? ' ' : *p);
            if (st != OK) return st;
            if (!gap) {
                ++p;
                --n;
            }
        }
        if (highest_ < column_) {
            static constexpr char spaces[] = "                                ";
            for (int32_t gap = column_ - highest_; gap > 0; gap -= 32) {
                int16_t st = out(spaces, std::min<int32_t>(gap, 32));
                if (st != OK) return st;
            }
            highest_ = column_;
        }
        if (n == 0) return OK;
        highest_ += n;
        column_ = highest_;
        return out(p, n);
    }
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
        if (st == OK && u_.write_through) st = detail::flush(u_);
        return st;
    }

private:
    // The first character of a record on a carriage-control unit: it takes column 1 and
    // selects the line advance, which is written in its place.
    int16_t control(char c) {
        first_pending_ = false;
        std::string_view adv = line_advance(c);
        ++highest_;
        column_ = std::max(column_, highest_);
        return out(adv.data(), static_cast<int32_t>(adv.size()));
    }

    int16_t out(const char* p, int32_t n) {
        if (staged_ + n > STAGE) {
            int16_t st = spill();
            if (st != OK) return st;
            if (n > STAGE) return detail::put(u_, p, n);
        }
        char* d = stage_ + staged_;
        if (n <= 16) {
            for (int32_t i = 0; i < n; ++i) d[i] = p[i];  // the common short piece
        } else {
            std::memcpy(d, p, static_cast<std::size_t>(n));
        }
        staged_ += n;
        return OK;
    }
    int16_t spill() {
        if (staged_ == 0) return OK;
        int32_t n = staged_;
        staged_ = 0;
        return detail::put(u_, stage_, n);
    }

    // The record state is kept here while the statement runs (the staged characters cannot
    // alias it) and written back to the unit when the statement ends.
    void sync() {
        u_.column = column_;
        u_.highest = highest_;
        u_.first_pending = first_pending_;
    }

    static constexpr int32_t STAGE = 512;
    Unit& u_;
    int32_t column_ = 0;
    int32_t highest_ = 0;
    bool first_pending_ = false;
    int32_t staged_ = 0;
    char stage_[STAGE];
};

// Renders an integer as Iw.m: at least m digits (0 has no significant digits), a minus
// sign before negative values, right-justified; too wide gives w asterisks.
int16_t render_int(RecordWriter& w, int64_t value, int32_t width, int32_t min_digits) {
    if (min_digits >= 36) return DIGITS_TOO_LARGE;
    char digits[40];
    int nd = 0;
    uint64_t mag =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    while (mag > 0) {
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    while (nd < min_digits) digits[nd++] = '0';
    int32_t len = nd + (value < 0 ? 1 : 0);
    if (len > width) {
        static constexpr char stars[] = "********************************";
        for (int32_t left = width; left > 0; left -= 32) {
            int16_t st = w.text(stars, std::min<int32_t>(left, 32));
            if (st != OK) return st;
        }
        return OK;
    }
    // The field is built whole (blanks, sign, digits) and written as one piece.
    char field[72];
    const int32_t pad = width - len;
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

int16_t render(RecordWriter& w, const fmt::Node& d, const Item& it, int32_t k) {
    switch (d.kind) {
        case fmt::Kind::A: {
            if (it.kind != ItemKind::Chars) return WRONG_ITEM_TYPE;
            const char* p =
                static_cast<const char*>(it.ptr) + static_cast<std::ptrdiff_t>(it.elem_len) * k;
            int32_t len = it.elem_len;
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

// True when every item is a single element.
bool single(std::initializer_list<Item> items) {
    for (const Item& it : items)
        if (it.count != 1) return false;
    return true;
}

int16_t statement_failed(int16_t status, const Unit* u, int32_t column = 0) {
    detail::set_error(status, u, u != nullptr, u ? u->records + 1 : 0, column);
    return status;
}

Unit* output_unit(int16_t unit, int16_t& status) {
    Unit* u = detail::find(unit);
    if (!u) {
        status = NOT_CONNECTED;
        detail::set_error(NOT_CONNECTED);
        return nullptr;
    }
    if (!u->formatted) {
        status = WRONG_FORM;
        detail::set_error(WRONG_FORM, u, false, 0, 0);
        return nullptr;
    }
    status = detail::begin_write(*u);
    if (status != OK) {
        detail::set_error(status, u, false, 0, 0);
        return nullptr;
    }
    return u;
}

}  // namespace

int16_t write_items(int16_t unit, const char* format, std::initializer_list<Item> items) {
    int16_t status;
    Unit* u = output_unit(unit, status);
    if (!u) return status;
    const fmt::Format& f = fmt::parsed(format);
    if (f.error) return statement_failed(f.error, u);

    RecordWriter w(*u);
    w.begin();
    auto nonitem = [&](const fmt::Node& n) -> int16_t {
        switch (n.kind) {
            case fmt::Kind::Literal: {
                std::string_view s = f.literal(n);
                return w.text(s.data(), static_cast<int32_t>(s.size()));
            }
            case fmt::Kind::X:
                w.move(n.rep);
                return OK;
            case fmt::Kind::Slash: {
                int16_t st = w.end();
                w.begin();
                return st;
            }
            default:
                return OK;
        }
    };

    int16_t st = OK;
    if (f.flat && items.size() <= static_cast<std::size_t>(f.data_count) && single(items)) {
        // A format without groups or repeats, and no more items than descriptors: one
        // pass over its nodes, each item taken by the next descriptor; with no items left,
        // the pass stops at the next descriptor or colon, as the general walk does.
        const Item* next = items.begin();
        for (int16_t i = 1; i < f.count && st == OK; ++i) {
            const fmt::Node& n = f.nodes[i];
            if (n.kind == fmt::Kind::A || n.kind == fmt::Kind::I || n.kind == fmt::Kind::F) {
                if (next == items.end()) break;
                st = render(w, n, *next++, 0);
            } else if (n.kind == fmt::Kind::Colon) {
                if (next == items.end()) break;
            } else if (n.kind != fmt::Kind::Close) {
                st = nonitem(n);
            }
        }
        if (st == OK) st = w.end();
        if (st != OK) return statement_failed(st, u, w.column());
        return OK;
    }

    fmt::Cursor cur(f);
    const fmt::Node* d = nullptr;
    bool rendered_since_reversion = true;
    for (const Item& it : items) {
        for (int32_t k = 0; k < it.count && st == OK; ++k) {
            for (;;) {
                fmt::Cursor::Stop stop = cur.next(true, &d, nonitem, st);
                if (st != OK) break;
                if (stop == fmt::Cursor::Stop::Data) break;
                // End of the format with items left: the record ends and the scan
                // restarts at the reversion point.
                if (!rendered_since_reversion) {
                    st = NO_DESCRIPTOR;
                    break;
                }
                rendered_since_reversion = false;
                st = w.end();
                w.begin();
                if (st != OK) break;
                cur.revert();
            }
            if (st != OK) break;
            st = render(w, *d, it, k);
            cur.consumed();
            rendered_since_reversion = true;
        }
        if (st != OK) break;
    }
    if (st == OK) {
        // No items remain: what follows the last descriptor up to the next descriptor, a
        // colon or the end of the format is still carried out.
        cur.next(false, &d, nonitem, st);
        int16_t e = w.end();
        if (st == OK) st = e;
    }
    if (st != OK) return statement_failed(st, u, w.column());
    return OK;
}

int16_t print_items(int16_t unit, std::initializer_list<Item> items) {
    int16_t status;
    Unit* u = output_unit(unit, status);
    if (!u) return status;

    RecordWriter w(*u);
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
                    int64_t v = int_value(it, k);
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
    int16_t e = w.end();
    if (st == OK) st = e;
    if (st != OK) return statement_failed(st, u, w.column());
    return OK;
}

}  // namespace recio
