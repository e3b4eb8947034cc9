// A run data file read through the program's own reader RDPKD, and the same file taken apart
// into its records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/run/RecordScanner.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

// The most records load_run takes apart: each is held with its place in the file.
constexpr std::size_t MAX_RECORDS = 200000;

// A run data file read by RDPKD into run, and the same file taken apart into its records.
struct LoadedRun {
    pelk::Bytes bytes;
    Framed framed;
    std::vector<Placed> placed;
    std::vector<std::string> reader_messages;  // RDPKD's console lines and stop text
    std::string shown;                         // the name the reader's messages show
    // The code page the reader's messages are shown through: they quote the run's names.
    TextDecoder text;
};
// The file is opened once (a FIFO or standard input is read once); it may hold at most
// WHOLE_LIMIT bytes and MAX_RECORDS records. A path that names nothing as it stands names the
// file the program's open of it reaches (recio::opened_path: backslashes as slashes, the
// file's name in another letter case); the messages give the path as it was given.
// False when the file cannot be read or RDPKD ends the program or returns -1; the
// messages then say why (each already shown as "pkdtool: FILE: ...").
bool load_run(const std::string& path, pelk::RunRecord& run, LoadedRun& out);
// load_run in its two steps: the file read whole and taken apart into out (bytes, framed,
// placed, shown), then RDPKD on out.bytes. take_run_apart takes out.bytes apart again.
bool read_run_file(const std::string& path, LoadedRun& out);
bool take_run_apart(const std::string& path, LoadedRun& out);
bool read_run_record(const std::string& path, pelk::RunRecord& run, LoadedRun& out);

}  // namespace pkdtool
