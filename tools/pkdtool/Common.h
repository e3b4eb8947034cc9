// What the commands share: messages in the form "pkdtool: FILE: message", exit statuses,
// whole-file input and output, and reading a run through the program's own reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/Frames.h"

namespace pkdtool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_INPUT = 2;

using Args = std::vector<std::string>;

// "pkdtool: FILE: message" on standard error.
void message(const std::string& file, const std::string& text);
// "pkdtool: message", a hint to the command's help, and EXIT_USAGE.
int usage_error(const std::string& command, const std::string& text);
// True when args holds --help (or -h); the help text is then printed.
bool wants_help(const Args& args, const char* help);

// The most pkdtool reads whole into memory: far more than any run data file or description
// holds (the largest records the format defines take well under 1 MiB each).
constexpr std::size_t WHOLE_LIMIT = std::size_t{64} * 1024 * 1024;

// Reads the file ("-" is standard input) through one open; a directory, a read error or more
// than limit bytes is an error.
bool read_whole(const std::string& path, std::string& bytes, std::string& error,
                std::size_t limit = WHOLE_LIMIT);
// Replaces the file whole or not at all ("-" is standard output): the bytes go to a
// temporary file beside it, which is renamed over it once written and flushed; on failure
// the temporary file is removed and the file is as it was.
bool write_whole(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// The most records load_run takes apart: each is held with its place in the file.
constexpr std::size_t MAX_RECORDS = 200000;

// A run data file read by RDPKD into run, and the same file taken apart into its records.
struct LoadedRun {
    pelk::Bytes bytes;
    Framed framed;
    std::vector<Placed> placed;
    std::vector<std::string> reader_messages;  // RDPKD's console lines and stop text
    std::string shown;                         // the name the reader's messages show
};
// The file is opened once (a FIFO or standard input is read once); it may hold at most
// WHOLE_LIMIT bytes and MAX_RECORDS records.
// False when the file cannot be read or RDPKD ends the program or returns -1; the
// messages then say why (each already shown as "pkdtool: FILE: ...").
bool load_run(const std::string& path, pelk::RunRecord& run, LoadedRun& out);
// load_run in its two steps: the file read whole and taken apart into out (bytes, framed,
// placed, shown), then RDPKD on out.bytes. take_run_apart takes out.bytes apart again.
bool read_run_file(const std::string& path, LoadedRun& out);
bool take_run_apart(const std::string& path, LoadedRun& out);
bool read_run_record(const std::string& path, pelk::RunRecord& run, LoadedRun& out);

// A message of the reader as pkdtool shows it: the old RunID note with what it means (once
// per command, and not at all after quiet_notes()); every other message as it stands.
std::string reader_note(const std::string& line, const pelk::RunRecord& run);
// --quiet of dump, export and plot: the old RunID note is left out.
void quiet_notes();

// Clock value: "day 1 09:30".
std::string clock_text(int32_t v);

}  // namespace pkdtool
