// The unit entry and the byte-level buffer operations shared by the statement code of
// recio. Internal to recio: the rest of the program reaches units by number only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "recio/Replace.h"
#include "recio/Units.h"

namespace recio::detail {

constexpr int32_t BUFFER_SIZE = 64 * 1024;
constexpr int MAX_UNITS = 12;
// The longest name a message shows: a unit connected to bytes in memory is shown under a
// name of the caller's, which may be a path of any length the system takes.
constexpr int MAX_SHOWN = 4096;

enum class LastOp : uint8_t { None, Read, Write };

// The entry of a unit but for its names, which are large: the part that is reset whole.
struct UnitState {
    bool connected = false;
    int16_t number = 0;
    int16_t name_len = 0;
    int fd = -1;
    bool keep_fd = false;  // standard output/error: never closed
    bool formatted = true;
    bool read_only = false;
    bool scratch = false;  // removed from the directory as soon as it was created
    bool replace = false;  // written to a temporary file that replaces the file at close
    ReplacingFile replacement;
    bool carriage = false;  // carriage control: console and devices
    bool write_through = false;
    uint8_t framing = 0;  // unformatted: a signature byte of recio/Framing.h, 0 empty file
    LastOp last = LastOp::None;
    int32_t records = 0;
    // Text output state of the current record. Columns count the carriage-control
    // character as column 1 on a carriage-control unit.
    int32_t column = 0;
    int32_t highest = 0;
    bool first_pending = false;
    // Buffer: output bytes not yet written, or the window of input not yet consumed.
    char* buf = nullptr;
    int32_t cap = 0;  // bytes of buf
    int32_t out_len = 0;
    int32_t in_pos = 0;
    int32_t in_len = 0;
    bool in_eof = false;
    bool regular = false;  // read-only regular file: a short read is its end
    // A unit connected to bytes in memory fills its input window from there, not by reading.
    bool in_memory = false;
    const char* memory = nullptr;  // the bytes not yet in the window
    std::size_t memory_left = 0;
    off_t consumed = 0;  // input bytes handed out so far
};

struct Unit : UnitState {
    char name[MAX_SHOWN + 1] = {};  // as the program built it, for messages (name_len bytes)
    char path[MAX_NAME + 1] = {};   // what was opened
};

// Forgets everything of u; of its names only the first bytes are cleared.
inline void clear(Unit& u) {
    static_cast<UnitState&>(u) = UnitState{};
    u.name[0] = 0;
    u.path[0] = 0;
}

// The entry of a connected unit (the console is connected on first use), or nullptr.
Unit* find_entry(int16_t number);
// The entry of a small unit number is remembered, so that the statements of a loop that
// reads one unit and writes another find theirs at once.
constexpr int FOUND_SLOTS = 16;
extern Unit* found[FOUND_SLOTS];
inline Unit* find(int16_t number) {
    if (number >= 0 && number < FOUND_SLOTS) {
        Unit* u = found[number];
        if (u && u->connected && u->number == number) return u;
    }
    return find_entry(number);
}

// What a statement changes in its unit's entry besides the buffer operations below.
inline void count_record(Unit& u) {  // a record read or written whole, or begun (unformatted)
    ++u.records;
}
inline void mark_last(Unit& u, LastOp op) {  // the kind of the unit's last statement
    u.last = op;
}
// The text output state of the current record, kept between statements.
inline void keep_record_state(Unit& u, int32_t column, int32_t highest, bool first_pending) {
    u.column = column;
    u.highest = highest;
    u.first_pending = first_pending;
}
// Consumes n bytes that lie in the input window (the caller took them from there itself).
inline void consume(Unit& u, int32_t n) {
    u.in_pos += n;
    u.consumed += n;
}

// Standard input and output of the program (tests redirect them), and the reset that
// forgets every unit without writing anything.
void set_stdout(int fd);
void set_stdin(int fd);
void forget_all();

// Output: raw bytes into the buffer; returns a status.
int16_t put(Unit& u, const char* p, int32_t n);
int16_t flush(Unit& u);
// Called before the first byte of a write statement: the first write after opening or
// after a read cuts the file off at the current position.
int16_t begin_write(Unit& u);

// Copies n bytes, 0 <= n <= 16, from p to d: two overlapping pieces of a fixed size in place
// of a byte loop or a library call.
[[gnu::always_inline]] inline void copy_short(char* d, const char* p, int32_t n) {
    if (n >= 8) {
        std::memcpy(d, p, 8);
        std::memcpy(d + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, p, 4);
        std::memcpy(d + n - 4, p + n - 4, 4);
    } else if (n > 0) {
        d[0] = p[0];
        d[n / 2] = p[n / 2];
        d[n - 1] = p[n - 1];
    }
}

// Input: the next byte (0..255), -1 at end of file, -2 on a read error.
int next_byte(Unit& u);
// Up to n bytes into dst; returns the count copied (less than n only at end of file),
// or -1 on a read error.
int32_t take(Unit& u, char* dst, int32_t n);
// The same when the input window must be refilled.
int next_byte_refill(Unit& u);
int32_t take_refill(Unit& u, char* dst, int32_t n);

// What lies in the input window is handed out here; only a refill makes a call.
inline int next_byte(Unit& u) {
    if (u.in_pos < u.in_len) {
        ++u.consumed;
        return static_cast<unsigned char>(u.buf[u.in_pos++]);
    }
    return next_byte_refill(u);
}
inline int32_t take(Unit& u, char* dst, int32_t n) {
    if (n > 0 && n <= u.in_len - u.in_pos) {
        if (dst) std::memcpy(dst, u.buf + u.in_pos, static_cast<std::size_t>(n));
        u.in_pos += n;
        u.consumed += n;
        return n;
    }
    return take_refill(u, dst, n);
}
// Skips n bytes; returns the count skipped or -1 on a read error.
int32_t skip(Unit& u, int32_t n);
// Peeks at the next byte without consuming it (-1 end of file, -2 read error).
int peek_byte(Unit& u);

// The error report record of the statement that failed last.
struct ErrorInfo {
    int16_t status = 0;
    int16_t unit = 0;
    bool has_unit = false;
    bool has_position = false;
    int32_t record = 0;
    int32_t position = 0;
    char name[MAX_SHOWN + 1] = {};  // the file name, when the unit is not connected
    int16_t name_len = -1;          // -1: take the name of the connected unit
};
void set_error(int16_t status, const Unit* u, bool with_position, int32_t record, int32_t position);
void set_error(int16_t status);
// An open that failed: the unit and the name it was given.
void set_open_error(int16_t status, int16_t unit, std::string_view name);
const ErrorInfo& last_error();

int16_t errno_status(int err, int16_t fallback);

}  // namespace recio::detail
