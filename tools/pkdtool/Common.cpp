/*
 * Gives the commands their file access and loads a run data file in two ways. load_run first takes
 * the raw bytes apart into frames and then has the program's own reader, RDPKD, go through the
 * same file, with what the reader prints caught and passed on as messages. The record layer works
 * with numbered units that belong to the process, and opening a file changes the working directory
 * for a moment, so two loads must not run at the same time.
 */
#include "tools/pkdtool/Common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "PELKSUBS/RDPKD.h"
#include "recio/Program.h"
#include "recio/Status.h"
#include "recio/Units.h"
#include "tools/pkdtool/Capture.h"

namespace pkdtool {

void message(const std::string& file, const std::string& text) {
    std::cerr << "pkdtool: " << file << ": " << text << "\n";
}

int usage_error(const std::string& command, const std::string& text) {
    std::cerr << "pkdtool: " << text << "\n"
              << "Try 'pkdtool " << (command.empty() ? "" : command + " ") << "--help'.\n";
    return EXIT_USAGE;
}

bool wants_help(const Args& args, const char* help) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::cout << help;
            return true;
        }
    return false;
}

bool read_whole(const std::string& path, std::string& bytes, std::string& error) {
    if (path == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        bytes = s.str();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    bytes = std::move(s).str();
    // An empty file is not an error: inserting nothing marks only the string stream as failed, and
    // bytes comes back empty. load_run words its message for that case.
    if (in.bad()) {
        error = "cannot read";
        return false;
    }
    return true;
}

bool write_whole(const std::string& path, const pelk::Bytes& bytes, std::string& error) {
    if (path == "-") {
        std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return static_cast<bool>(std::cout);
    }
    // Opening already empties an existing file, so a write that fails later does not leave the old
    // contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    // Closed here and not left to the destructor, because the last buffered bytes are written at
    // this point and a failure would otherwise go unnoticed.
    if (out) out.close();
    if (!out) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// 1231430 gives "day 123 14:30". Division and remainder both round towards zero, so a negative
// value has negative parts; the sign is dropped from the last two and shown only on the day:
// -11530 gives "day -1 15:30".
std::string clock_text(int32_t v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "day %d %02d:%02d", v / 10000,
                  (v / 100) % 100 < 0 ? -((v / 100) % 100) : (v / 100) % 100,
                  v % 100 < 0 ? -(v % 100) : v % 100);
    return buf;
}

namespace {

constexpr int16_t RUN_UNIT = 2;

// Opens the file on the run unit from its own directory, so that the name the record layer
// sees is short and relative; the working directory is restored afterwards.
int16_t open_run_file(const std::string& path) {
    std::string dir = ".", base = path;
    if (std::size_t s = path.rfind('/'); s != std::string::npos) {
        // For a file directly under the root the part before the slash is empty, which chdir would
        // refuse.
        dir = s == 0 ? "/" : path.substr(0, s);
        base = path.substr(s + 1);
    }
    // The old directory is held as a descriptor, so the way back does not depend on its path.
    int here = ::open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || ::chdir(dir.c_str()) != 0) {
        if (here >= 0) ::close(here);
        return recio::FILE_NOT_FOUND;
    }
    int16_t st = recio::open(
        RUN_UNIT, {.file = base, .status = "OLD", .form = "UNFORMATTED", .action = "READ"});
    // The file is opened before this step because base is relative to dir. If the way back fails,
    // the load is given up, since later relative paths would mean other files.
    if (::fchdir(here) != 0) st = recio::SYSTEM_ERROR;
    ::close(here);
    return st;
}

}  // namespace

bool load_run(const std::string& path, pelk::RunRecord& run, LoadedRun& out) {
    std::string raw, err;
    if (!read_whole(path, raw, err)) {
        message(path, err);
        return false;
    }
    // From here on out is filled step by step and keeps its bytes and frames even if the reader
    // refuses the file and the result is false.
    out.bytes.assign(raw.begin(), raw.end());
    out.framed = take_apart(out.bytes);
    if (!out.framed.signature_ok) {
        message(path, out.bytes.empty() ? "empty file: not a run data file"
                                        : "bad signature byte: not a run data file");
        return false;
    }
    out.placed = place(out.framed.frames);

    // Must exist before the reader starts, and outlive the try block so that the lines can be
    // taken after a failure too.
    Capture cap;
    bool ok = false;
    try {
        recio::Routine here("PKDTOOL");
        int16_t st = open_run_file(path);
        if (st != 0) {
            message(path, std::string("cannot open: ") + std::string(recio::status_message(st)));
            return false;
        }
        // The reader copies the comments to unit 10; nothing reads them back here.
        recio::check(recio::open(pelk::COMMENT_UNIT, {.file = "NUL"}));
        run.INSTTAB.INSTID(0) = 0;
        int16_t IERR = 0;
        pelk::RDPKD(IERR, RUN_UNIT, run);
        ok = IERR == 0;
        // Frees the run and comment units, so that a later load can open them again.
        recio::close_all();
    } catch (const recio::ProgramEnd&) {
        ok = false;
    }
    // The console lines come first and the error lines after them, not in the order in which the
    // two were mixed.
    for (auto lines : {cap.take_out(), cap.take_err()})
        for (std::string& l : lines) out.reader_messages.push_back(std::move(l));
    for (const std::string& m : out.reader_messages) message(path, m);
    if (!ok) message(path, "the run data reader does not accept this file");
    return ok;
}

}  // namespace pkdtool
