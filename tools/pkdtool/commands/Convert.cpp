// convert: the same records in the other framing.
#include <iostream>
#include <optional>

#include "recio/Framing.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/io/ReplacedFile.h"
#include "tools/pkdtool/run/RecordScanner.h"

namespace pkdtool {

namespace {

// Copies a run data file record by record, changing only the framing around each record's data.
// The input's first byte tells FrameReader how to split the records, and encode_record wraps the
// same bytes in the framing chosen by --to. The signature byte has to go out before the first
// record. A read, framing or write error returns EXIT_INPUT before commit, the step that replaces
// OUT.
struct ConvertOptions {
    // Stays empty when --to is not given, which cmd_convert reports as a usage error instead of
    // picking a framing.
    std::optional<pelk::Framing> to;
};

constexpr Option CONVERT_OPTIONS[] = {
    choice<&ConvertOptions::to, pelk::Framing::Marked, pelk::Framing::Counted>(
        "to", "marked|counted", "needs", "the framing OUT is written in (required)")
        .shown_as(Shown::Required),
};

}  // namespace

const Declaration CONVERT{
    CONVERT_OPTIONS, "IN.PKD OUT.PKD", Operands::Last, "the same records in the other framing",
    "Write the records of IN in the framing named by --to to OUT (counted records get the\n"
    "smallest header). Converting back gives the original bytes when the original used\n"
    "the smallest headers. OUT may be - for standard output.\n"};

int cmd_convert(const Args& args) {
    ConvertOptions o;
    std::vector<std::string> files;
    if (const auto st = parse_options("convert", args, o, files)) return *st;
    if (!o.to) return usage_error("convert", "--to marked|counted is required");
    const pelk::Framing to = *o.to;
    if (files.size() != 2) return usage_error("convert", "IN and OUT expected");

    // The records are read and written one at a time; OUT is replaced only once every record
    // is written, so that IN and OUT may be the same file.
    Input in;
    std::string err;
    if (!in.open(files[0], err)) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    // get() gives the byte, -1 at the end of the file or -2 on a read error, so sig has to stay an
    // int until it is checked.
    const int sig = in.get();
    if (!recio::framing::is_signature(sig)) {
        message(files[0], sig == -2   ? in.error()
                          : sig == -1 ? "empty file: not a run data file"
                                      : "bad signature byte: not a run data file");
        return EXIT_INPUT;
    }
    Output out;
    if (!out.open(files[1], err)) {
        message(files[1], err);
        return EXIT_INPUT;
    }
    const uint8_t signature = static_cast<uint8_t>(to);
    if (!out.write(std::span<const uint8_t>(&signature, 1), err)) {
        message(files[1], err);
        return EXIT_INPUT;
    }
    FrameReader reader(in, static_cast<pelk::Framing>(sig));
    for (Frame f; reader.next(f);) {
        const std::string where =
            "record " + std::to_string(f.number) + " at offset " + std::to_string(f.offset) + ": ";
        if (!f.complete) {
            message(files[0], in.failed() ? in.error() : where + "end of file inside the record");
            return EXIT_INPUT;
        }
        // The length announced by the record can exceed the bytes kept in data. Writing such a
        // record would silently shorten it.
        if (f.length > f.data.size()) {
            message(files[0], where + std::to_string(f.length) +
                                  " data bytes, more than any record of a run data file");
            return EXIT_INPUT;
        }
        if (!out.write(std::span<const uint8_t>(pelk::encode_record(to, f.data)), err)) {
            message(files[1], err);
            return EXIT_INPUT;
        }
    }
    // next() also returns false when reading fails, so this check must come before commit;
    // otherwise a partial copy would replace OUT.
    if (in.failed()) {
        message(files[0], in.error());
        return EXIT_INPUT;
    }
    if (!out.commit(err)) {
        message(files[1], err);
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace pkdtool
