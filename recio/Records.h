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

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "recio/Compiled.h"
#include "recio/Format.h"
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
int16_t write(int16_t unit, Compiled<S>, const T&... items) {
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
    explicit RecordReader(int16_t unit);
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    ~RecordReader();

    void transfer(const Item& item);
    int16_t end();

private:
    void fail(int16_t status, int32_t at = -1);
    void find_marked_record(detail::Unit& u);
    detail::Unit* u_ = nullptr;  // the unit's entry while the record is read
    // A record that lies whole in the unit's input window: its data bytes (unescaped, in the
    // marked framing) and the bytes it takes in the window from where the reader started.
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
