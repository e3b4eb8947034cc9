// The unit table: numbered units stand for open files and the console.
// Units 5 and 6 (standard input, standard output) are preconnected; every other unit is
// connected by open() and released by close(). Names are at most 51 characters, relative to
// the current directory; a backslash is taken as the directory separator, and the name of a
// file that is read (not a product, see OpenSpec::replace) that does not exist as given is
// matched without regard to letter case when exactly one regular file of the same directory
// fits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace recio {

constexpr int MAX_NAME = 51;
constexpr int16_t CONSOLE = 6;  // preconnected: standard output, carriage control
constexpr int16_t STDIN_UNIT = 5;
// The input window of an unformatted file opened for reading, in bytes: larger than the
// largest run the tables can hold with its first comments, so that such a file is read in
// one piece and its records are decoded from memory; records beyond it are read piece by
// piece.
constexpr int32_t RUN_WINDOW = 512 * 1024;

struct OpenSpec {
    std::string_view file = {};    // ignored for status SCRATCH
    std::string_view status = {};  // OLD, UNKNOWN (default), SCRATCH
    std::string_view form = {};    // FORMATTED (default), UNFORMATTED
    std::string_view action = {};  // READ, or empty for read and write
    // A product of the run (status UNKNOWN, not READ): made under its name exactly as built
    // (no file of another letter case stands in for it), written to a temporary file in the
    // same directory and put in the place of the file at close, so that the file is replaced
    // whole or, when anything fails, left exactly as it was (recio/Replace.h).
    bool replace = false;
};

// The file an open of this name reaches: backslashes taken as slashes and, when nothing of
// the exact name exists, the one regular file of its directory whose name matches without
// regard to letter case (the name itself when there is none or more than one). For tools
// that tell what an open will do.
std::string opened_path(std::string_view name);
// The name an open takes of what it is given: leading blanks skipped, ended at the first
// blank or zero byte (name_status tells whether the open accepts it).
std::string_view taken_name(std::string_view given);
// The path an open looks for first: the name with its backslashes taken as slashes (a name
// longer than an open takes as it is).
std::string spelled_path(std::string_view name);

// OPEN: returns 0 or a positive status. A failed open leaves the unit unconnected.
int16_t open(int16_t unit, const OpenSpec& keys);
// Connects unit, read-only and unformatted, to bytes in memory, as an open (status OLD,
// form UNFORMATTED, action READ) of a file holding them would: the first byte names the
// framing, and the records are read through the same input window. Messages show the unit
// under the name shown, of any length. The bytes must stay as they are until the unit is
// closed. Returns 0 or a positive status; a failed attach leaves the unit unconnected.
int16_t attach(int16_t unit, std::span<const uint8_t> bytes, std::string_view shown);
// CLOSE: writes out the buffer (and the final CR LF on a carriage-control unit whose last
// operation was a write) and releases the handle; a replacing unit's file is put in place.
int16_t close(int16_t unit);
// Closes every connected unit, the console last. Returns the first failing status. Without
// keep, the temporary files of replacing units are dropped and their files stay as they were.
int16_t close_all(bool keep = true);

// Passes what the unit's buffer holds to the system now (a write failure shows here rather
// than at close).
int16_t flush(int16_t unit);

// The status an open would give this name before it looks at the file system: OK, or
// INVALID_NAME for a name of more than 51 characters or, where the file may be created or
// rewritten (may_write), one cut short by a blank inside it; FILE_NOT_FOUND for no name.
int16_t name_status(std::string_view name, bool may_write);

// The status with which a product of the run of this name (an open with status UNKNOWN and
// replace) would fail before anything is written to it, found without creating anything:
// OK; a status of name_status; IS_DIRECTORY; READ_ONLY for an existing file that may not
// be written (it opens for reading only, and the first write fails); or the status of a
// directory in which the temporary file cannot be created (ACCESS_DENIED, FILE_NOT_FOUND).
int16_t product_status(std::string_view name);

bool is_connected(int16_t unit);
// The name under which the unit was connected, as the program built it ("STDOUT" for the
// console); empty when not connected.
std::string_view unit_name(int16_t unit);

}  // namespace recio
