#include "tools/pkdtool/run/LoadedRun.h"

#include "PELKSUBS/RDPKD.h"
#include "recio/Framing.h"
#include "recio/Program.h"
#include "recio/Status.h"
#include "recio/Units.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/io/InProcessRun.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/run/Notes.h"
#include "tools/pkdtool/text/Messages.h"

namespace pkdtool {

namespace {

constexpr int16_t RUN_UNIT = 2;

// read_run_file of the file file, the messages naming it path.
bool read_run_bytes(const std::string& path, const std::string& file, LoadedRun& out) {
    // The file is opened and read once, into memory (within the limit): a FIFO or standard
    // input as well as a regular file.
    Input in;
    std::string err;
    if (!in.open(file, err)) {
        message(path, err);
        return false;
    }
    const int sig = in.get();
    if (sig < 0 || !recio::framing::is_signature(sig)) {
        message(path, sig == -2   ? in.error()
                      : sig == -1 ? "empty file: not a run data file"
                                  : "bad signature byte: not a run data file");
        return false;
    }
    if (in.regular() && in.size() > WHOLE_LIMIT) {
        message(path, too_large(WHOLE_LIMIT));
        return false;
    }
    out.bytes.assign(1, static_cast<uint8_t>(sig));
    // A regular file is read into room made once for all of it, straight from the file.
    if (in.regular() && in.size() > 1) {
        out.bytes.resize(in.size());
        out.bytes.resize(
            1 + in.read_into(reinterpret_cast<char*>(out.bytes.data()) + 1, in.size() - 1));
    }
    while (in.read(out.bytes, std::size_t{64} * 1024) > 0)
        if (out.bytes.size() > WHOLE_LIMIT) {
            message(path, too_large(WHOLE_LIMIT));
            return false;
        }
    if (in.failed()) {
        message(path, in.error());
        return false;
    }
    if (!take_run_apart(path, out)) return false;
    // The reader's messages name a file by its own name, as an open of it in its directory
    // does, and a stream as it was given.
    out.shown = in.regular() && path != "-" ? path.substr(path.rfind('/') + 1) : path;
    return true;
}

}  // namespace

bool read_run_file(const std::string& path, LoadedRun& out) {
    return read_run_bytes(path, path, out);
}

bool take_run_apart(const std::string& path, LoadedRun& out) {
    out.framed = take_apart(out.bytes, MAX_RECORDS);
    if (out.framed.frames.size() > MAX_RECORDS) {
        message(path,
                "more than " + std::to_string(MAX_RECORDS) + " records: more than pkdtool holds");
        return false;
    }
    out.placed = place(out.framed.frames);
    return true;
}

bool read_run_record(const std::string& path, pelk::RunRecord& run, LoadedRun& out) {
    int16_t st = 0;
    bool ok = false;
    std::vector<std::string> lines =
        captured([&] {
            recio::Routine here("PKDTOOL");
            st = recio::attach(RUN_UNIT, out.bytes, out.shown);
            if (st != 0) return;
            // The reader copies the comments to unit 10; nothing
            // reads them back here.
            recio::check(recio::open(pelk::COMMENT_UNIT, {.file = "NUL"}));
            run.INSTTAB.INSTID(0) = 0;
            int16_t IERR = 0;
            pelk::RDPKD(IERR, RUN_UNIT, run);
            ok = IERR == 0;
            recio::close_all();
        }).lines();
    if (st != 0) {
        message(path, std::string("cannot open: ") + std::string(recio::status_message(st)));
        return false;
    }
    for (std::string& l : lines) out.reader_messages.push_back(std::move(l));
    for (const std::string& m : out.reader_messages)
        if (const std::string shown = reader_note(m, run); !shown.empty())
            message(path, out.text.utf8(shown));
    if (!ok) message(path, "the run data reader does not accept this file");
    return ok;
}

bool load_run(const std::string& path, pelk::RunRecord& run, LoadedRun& out) {
    // "runs\ABC123.PKD" is the file a '%D1' line's run reaches with the prefix 'runs\'.
    std::string file = path;
    if (path != "-" && !name_taken(path))
        if (std::string opened = recio::opened_path(path); is_regular_file(opened))
            file = std::move(opened);
    return read_run_bytes(path, file, out) && read_run_record(path, run, out);
}

}  // namespace pkdtool
