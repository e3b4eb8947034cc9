// convert: the same records in the other framing.
#include <iostream>

#include "recio/Framing.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/InputStream.h"
#include "tools/pkdtool/RecordScanner.h"
#include "tools/pkdtool/ReplacedFile.h"

namespace pkdtool {
namespace {

const char* const kConvertHelp =
    "Usage: pkdtool convert --to marked|counted IN.PKD OUT.PKD\n"
    "Write the records of IN in the framing named by --to to OUT (counted records get the\n"
    "smallest header). Converting back gives the original bytes when the original used\n"
    "the smallest headers. OUT may be - for standard output.\n";

}  // namespace

int cmd_convert(const Args& args) {
    if (wants_help(args, kConvertHelp)) return EXIT_OK;
    std::optional<pelk::Framing> to;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--to") {
            if (i + 1 >= args.size())
                return usage_error("convert", "convert: --to needs marked or counted");
            value = args[++i];
        } else if (a.rfind("--to=", 0) == 0) {
            value = a.substr(5);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("convert", "convert: unknown option " + a);
        } else {
            files.push_back(a);
            continue;
        }
        pelk::Framing f;
        if (!framing_of(value, f))
            return usage_error("convert", "convert: --to needs marked or counted");
        to = f;
    }
    if (!to) return usage_error("convert", "convert: --to marked|counted is required");
    if (files.size() != 2) return usage_error("convert", "convert: IN and OUT expected");

    // The records are read and written one at a time; OUT is replaced only once every record
    // is written, so that IN and OUT may be the same file.
    Input in;
    std::string err;
    if (!in.open(files[0], err)) {
        message(files[0], err);
        return EXIT_INPUT;
    }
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
    const uint8_t signature = static_cast<uint8_t>(*to);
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
        if (f.length > f.data.size()) {
            message(files[0], where + std::to_string(f.length) +
                                  " data bytes, more than any record of a run data file");
            return EXIT_INPUT;
        }
        if (!out.write(std::span<const uint8_t>(pelk::encode_record(*to, f.data)), err)) {
            message(files[1], err);
            return EXIT_INPUT;
        }
    }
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
