// Read and write statements on units: formatted and list-directed text records, internal
// reads from a text value, and unformatted records of the two run data framings.
//
// Every statement is begin, one transfer per item, end; end returns the statement status:
// 0 success, negative end of file (input only), positive an error code (recio/Status.h).
// A caller with a branch tests the status; a caller without one hands it to check().
// Formats are written in the notation "('#XMAX',I6)" (recio/Format.h), in one of three
// spellings:
//
//   recio::write(unit, recio::format<"('#XMAX',I6)">, xmax);   compiled (recio/Compiled.h)
//   recio::write(unit, "('#XMAX',I6)", xmax);                  checked while building,
//                                                              parsed when it runs
//   recio::write(unit, recio::runtime(text), xmax);            a format built at run time
//
// A malformed constant in either of the first two spellings is a build error.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "recio/Compiled.h"
#include "recio/Format.h"
#include "recio/Framing.h"
#include "recio/Item.h"
#include "recio/Units.h"
#include "recio/Writer.h"

namespace recio {

namespace detail {
struct Unit;

// The statements over an already parsed format.
int16_t write_parsed(int16_t unit, const fmt::Format& f, std::initializer_list<Item> items);
int16_t read_parsed(int16_t unit, const fmt::Format& f, std::initializer_list<Item> items);
int16_t read_internal_parsed(std::string_view text, const fmt::Format& f,
                             std::initializer_list<Item> items);
}  // namespace detail

// A format built at run time, parsed when its statement runs.
struct RuntimeFormat {
    const char* text;
};
inline RuntimeFormat runtime(const char* text) {
    return {text};
}

// Not constexpr: reaching it while the program is built is the build error of a
// malformed format constant.
void malformed_format_constant();

// The format of a statement: a string constant, checked while the program is built, or a
// run-time format.
class FormatString {
public:
    consteval FormatString(const char* text) : text_(text) {  // NOLINT: implicit on purpose
        if (fmt::format_status(text) != 0) malformed_format_constant();
    }
    constexpr FormatString(RuntimeFormat f) : text_(f.text) {}  // NOLINT
    constexpr const char* text() const { return text_; }

private:
    const char* text_;
};

// Formatted output: WRITE(unit, fmt) items.
int16_t write_items(int16_t unit, const char* format, std::initializer_list<Item> items);
// List-directed output: WRITE(unit, *) items.
int16_t print_items(int16_t unit, std::initializer_list<Item> items);
// Formatted text input: READ(unit, fmt) items.
int16_t read_items(int16_t unit, const char* format, std::initializer_list<Item> items);
// Internal read: the text is one record of its own length.
int16_t read_internal_items(std::string_view text, const char* format,
                            std::initializer_list<Item> items);

template <class... T>
int16_t write(int16_t unit, FormatString fmt, const T&... items) {
    return write_items(unit, fmt.text(), {item(items)...});
}
template <FixedString S, class... T>
[[gnu::always_inline]] inline int16_t write(int16_t unit, Compiled<S>, const T&... items) {
    using P = plan::Planned<S, sizeof...(T)>;
    if constexpr ((plan::single_v<T> && ...) && P::fits)
        return detail::write_planned<P>(unit, items...);
    else
        return detail::write_parsed(unit, Compiled<S>::format, {item(items)...});
}
template <class... T>
int16_t print(int16_t unit, const T&... items) {
    return print_items(unit, {item(items)...});
}
template <class... T>
int16_t read(int16_t unit, FormatString fmt, T&&... items) {
    return read_items(unit, fmt.text(), {into(items)...});
}
template <FixedString S, class... T>
int16_t read(int16_t unit, Compiled<S>, T&&... items) {
    return detail::read_parsed(unit, Compiled<S>::format, {into(items)...});
}
// A text record as it stands: the next record of a formatted unit without a format, for a
// caller that takes its columns itself. text holds its characters (the line end excluded, at
// most the first 4096) until the next statement on any unit. Returns the statement status:
// 0, END_OF_FILE or READ_ERROR, or the unit's error as read() gives it. A record whose end
// lies in the unit's input window is taken from there here; any other takes
// read_text_general.
namespace detail {
int16_t read_text_general(int16_t unit, std::string_view& text);
// A text record ends at CR LF, at a lone LF or at a lone CR: the first CR or LF of [p, limit),
// or limit.
const char* line_end(const char* p, const char* limit);
constexpr std::size_t MAX_TEXT = 4096;  // the characters of a record that a read holds
}  // namespace detail
inline int16_t read_text(int16_t unit, std::string_view& text) {
    detail::Unit* u = detail::find(unit);
    if (u && unit != CONSOLE && u->formatted) {
        const char* const p = u->buf + u->in_pos;
        const char* const limit = u->buf + u->in_len;
        const char* const e = detail::line_end(p, limit);
        // A CR as the window's last byte needs the byte after it to know the record end.
        if (e != limit && !(*e == '\r' && e + 1 == limit)) {
            detail::mark_last(*u, detail::LastOp::Read);
            const auto n = static_cast<std::size_t>(e - p);
            detail::consume(*u, static_cast<int32_t>(n) + (*e == '\r' && e[1] == '\n' ? 2 : 1));
            detail::count_record(*u);
            text = std::string_view(p, std::min(n, detail::MAX_TEXT));
            return OK;
        }
    }
    return detail::read_text_general(unit, text);
}
// A text record as it stands: text written as one record of a formatted unit, the same
// characters, records and status as write(unit, "(A)", text), for a caller that has put the
// record together itself.
int16_t write_text(int16_t unit, std::string_view text);
// The same for the record of head followed by text. On a unit without carriage control whose
// records are not written out one by one, a record that fits the buffer is its characters and
// the line end, copied in with one room check; any other takes the format's writer.
namespace detail {
int16_t write_text_general(int16_t unit, std::string_view head, std::string_view text);
}
inline int16_t write_text(int16_t unit, std::string_view head, std::string_view text) {
    detail::Unit* u = detail::find(unit);
    const auto h = static_cast<int32_t>(head.size());
    const auto n = static_cast<int32_t>(text.size());
    if (!u || !u->formatted || u->last != detail::LastOp::Write || u->carriage ||
        u->write_through || static_cast<int64_t>(h) + n > u->cap - u->out_len - 2)
        return detail::write_text_general(unit, head, text);
    char* d = u->buf + u->out_len;
    if (h > 0) {
        if (h <= 16)
            detail::copy_short(d, head.data(), h);
        else
            std::memcpy(d, head.data(), static_cast<std::size_t>(h));
        d += h;
    }
    if (n <= 16)
        detail::copy_short(d, text.data(), n);
    else
        std::memcpy(d, text.data(), static_cast<std::size_t>(n));
    d[n] = '\r';
    d[n + 1] = '\n';
    u->out_len += h + n + 2;
    detail::count_record(*u);
    detail::keep_record_state(*u, h + n, h + n, false);
    return OK;
}

// Text records that the caller puts together itself, many in a row: record i (0 <= i < n) is
// the characters that make(d, i) stores from d, at most MAX_MADE_RECORD, and ends by returning
// where they end; up to 16 bytes past them may be stored too. The same characters, records
// and status as write_text of each record in turn. On a unit whose buffer has room for all
// of them, at most longest bytes a record with its line end (a formatted unit whose last
// statement wrote, without carriage control, whose records are not written out one by one),
// they are stored straight in the buffer with one room check and one update of the unit; on
// any other unit each record is handed to write_text as it is made.
constexpr int32_t MAX_MADE_RECORD = 240;
template <class Make>
[[gnu::always_inline]] inline int16_t write_records(int16_t unit, int32_t n, int32_t longest,
                                                    Make make) {
    detail::Unit* u = detail::find(unit);
    if (u && u->formatted && u->last == detail::LastOp::Write && !u->carriage &&
        !u->write_through && static_cast<int64_t>(n) * longest + 16 <= u->cap - u->out_len) {
        char* at = u->buf + u->out_len;
        int32_t last = 0;  // the characters of the last record
        for (int32_t i = 0; i < n; ++i) {
            char* const end = make(at, i);
            end[0] = '\r';
            end[1] = '\n';
            last = static_cast<int32_t>(end - at);
            at = end + 2;
        }
        if (n > 0) {
            u->out_len = static_cast<int32_t>(at - u->buf);
            u->records += n;
            detail::keep_record_state(*u, last, last, false);
        }
        return OK;
    }
    char record[MAX_MADE_RECORD + 16];
    for (int32_t i = 0; i < n; ++i) {
        const char* const end = make(record, i);
        const int16_t st =
            write_text(unit, std::string_view(record, static_cast<std::size_t>(end - record)));
        if (st != OK) return st;
    }
    return OK;
}

template <class... T>
int16_t read_internal(std::string_view text, FormatString fmt, T&&... items) {
    return read_internal_items(text, fmt.text(), {into(items)...});
}
template <FixedString S, class... T>
int16_t read_internal(std::string_view text, Compiled<S>, T&&... items) {
    return detail::read_internal_parsed(text, Compiled<S>::format, {into(items)...});
}

// Unformatted input of one record of a run data file (framing chosen by the signature byte
// that the open took). Fields are taken in order, byte-exact; multi-byte numbers are
// little-endian in the file. A transfer may depend on a value an earlier transfer of the
// same record delivered (a count followed by that many values):
//
//   recio::RecordReader r(unit);
//   r.transfer(recio::into(m));
//   r.transfer(recio::array(times, std::min<int16_t>(m, 400)));
//   int16_t status = r.end();   // 0, END_OF_FILE, or SHORT_RECORD / READ_ERROR
//
// After a failed transfer the remaining transfers do nothing; end() skips the rest of the
// record when all transfers succeeded.
class RecordReader {
public:
    explicit RecordReader(int16_t unit) {
        if (!take_counted(unit)) start(unit);
    }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    ~RecordReader() {
        if (!ended_) end();
    }

    // A field that lies within a record held in memory is copied here; every other
    // transfer takes the general path.
    [[gnu::always_inline]] void transfer(const Item& item) {
        if constexpr (std::endian::native == std::endian::little) {
            const int32_t n = item.elem_len * item.count;
            if (span_ && status_ == 0 && item.count > 0 &&
                static_cast<int64_t>(taken_) + n <= length_) {
                char* dst = static_cast<char*>(item.ptr);
                if (n <= 16)
                    detail::copy_short(dst, span_ + taken_, n);
                else
                    std::memcpy(dst, span_ + taken_, static_cast<std::size_t>(n));
                taken_ += n;
                return;
            }
        }
        transfer_general(item);
    }
    // A character field of n bytes, transferred into dst as transfer(chars(dst, n)) does;
    // returns where its n bytes can be read until the next statement on the unit: in the
    // record held in memory, or dst. A caller that passes the text on reads it from there
    // rather than from dst.
    const char* transfer_chars(char* dst, int32_t n) {
        const char* at = span_ ? span_ + taken_ : dst;
        transfer(chars(dst, n));
        return at;
    }
    // The data bytes of a record that lies whole in memory (unescaped, in the marked framing),
    // while none of them is taken; empty for any other record. A caller that takes its fields
    // from there itself transfers nothing and ends the record.
    std::string_view held() const {
        if (!span_ || taken_ != 0 || status_ != 0) return {};
        return {span_, static_cast<std::size_t>(length_)};
    }
    int16_t end() {
        if (span_ && !ended_) {
            ended_ = true;  // the record left the window when it was begun
            return status_;
        }
        return end_general();
    }

private:
    // Counted framing: a record whose header, data and trailer lie whole in the input window
    // is taken from there at once; false leaves everything to start().
    bool take_counted(int16_t unit) {
        detail::Unit* u = detail::find(unit);
        if (!u || u->formatted || u->framing != static_cast<uint8_t>(Framing::Counted))
            return false;
        const int32_t avail = u->in_len - u->in_pos;
        if (avail < 4) return false;
        const auto* at = reinterpret_cast<const uint8_t*>(u->buf + u->in_pos);
        const int n = framing::header_size(at[0]);
        const uint32_t length = framing::header_length(at, n);
        const int64_t whole = static_cast<int64_t>(n) + length +
                              framing::trailer_size(n, static_cast<uint64_t>(length));
        if (whole > avail) return false;
        u_ = u;
        span_ = u->buf + u->in_pos + n;
        length_ = static_cast<int32_t>(length);
        header_ = n;
        stored_ = static_cast<int32_t>(whole - n);
        detail::consume(*u, static_cast<int32_t>(whole));
        detail::count_record(*u);
        return true;
    }
    void start(int16_t unit);
    void transfer_general(const Item& item);
    int16_t end_general();
    void fail(int16_t status, int32_t at = -1);
    void find_marked_record(detail::Unit& u);
    detail::Unit* u_ = nullptr;  // the unit's entry while the record is read
    // A record that lies whole in the unit's input window: its data bytes (unescaped, in the
    // marked framing) and the bytes it takes in the window after its header. Such a record
    // is consumed from the window when it is begun.
    const char* span_ = nullptr;
    int32_t stored_ = 0;
    int16_t status_ = 0;
    int32_t length_ = 0;  // counted framing: L, the record's data bytes
    int32_t taken_ = 0;   // data bytes taken so far
    int32_t header_ = 0;  // counted framing: n, the header size
    bool ended_ = false;
    bool skip_done_ = false;  // marked framing: the end byte came before the fields
};

template <class... T>
int16_t read_record(int16_t unit, T&&... items) {
    RecordReader r(unit);
    (r.transfer(into(items)), ...);
    return r.end();
}

}  // namespace recio
