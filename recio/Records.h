// Read and write statements on units: formatted and list-directed text records, internal
// reads from a text value, and unformatted records of the two run data framings.
//
// Every statement is begin, one transfer per item, end; end returns the statement status:
// 0 success, negative end of file (input only), positive an error code (recio/Status.h).
// A caller with a branch tests the status; a caller without one hands it to check().
// Formats are string constants in the notation "('#XMAX',I6)"; each is parsed once and
// cached by the constant's address.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "recio/Item.h"
#include "recio/Units.h"

namespace recio {

namespace detail {
struct Unit;
}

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
int16_t write(int16_t unit, const char* fmt, const T&... items) {
    return write_items(unit, fmt, {item(items)...});
}
template <class... T>
int16_t print(int16_t unit, const T&... items) {
    return print_items(unit, {item(items)...});
}
template <class... T>
int16_t read(int16_t unit, const char* fmt, T&&... items) {
    return read_items(unit, fmt, {into(items)...});
}
template <class... T>
int16_t read_internal(std::string_view text, const char* fmt, T&&... items) {
    return read_internal_items(text, fmt, {into(items)...});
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
    detail::Unit* u_ = nullptr;  // the unit's entry while the record is read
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
