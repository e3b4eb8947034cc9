// convert and make: the same records in the other framing, and a run data file from its
// JSON description.
#include <iostream>

#include "recio/Framing.h"
#include "tools/pkdtool/Capacities.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Common.h"
#include "tools/pkdtool/Describe.h"
#include "tools/pkdtool/Files.h"
#include "tools/pkdtool/Frames.h"
#include "tools/pkdtool/Json.h"

namespace pkdtool {
namespace {

// The match is exact and lower-case. On false f is left unset, and both commands pass an
// uninitialised f, so the result must be tested before f is used.
bool framing_of(const std::string& name, pelk::Framing& f) {
    if (name == "marked")
        f = pelk::Framing::Marked;
    else if (name == "counted")
        f = pelk::Framing::Counted;
    else
        return false;
    return true;
}

const char* const kConvertHelp =
    "Usage: pkdtool convert --to marked|counted IN.PKD OUT.PKD\n"
    "Write the records of IN in the framing named by --to to OUT (counted records get the\n"
    "smallest header). Converting back gives the original bytes when the original used\n"
    "the smallest headers. OUT may be - for standard output.\n";

const char* const kMakeHelp =
    "Usage: pkdtool make DESCRIPTION.json OUT.PKD [--framing marked|counted] [--strict]\n"
    "Build a run data file from the JSON description that 'pkdtool dump --json' prints.\n"
    "The framing is the description's unless --framing names one; counted records get the\n"
    "smallest header. A member left out of the description takes the writer's default;\n"
    "counts left out are the sizes of their lists; a value null is the missing-value marker.\n"
    "DESCRIPTION and OUT may be -. Each count or field beyond what vaduvav reads gets a\n"
    "warning naming its member; with --strict such a description is refused (status 2).\n";

}  // namespace

// Reads the signature byte itself, then passes records one by one from FrameReader through
// encode_record to the Output, and commits at the end. Wrong options give EXIT_USAGE before a file
// is opened; a failure in reading or writing gives EXIT_INPUT and returns without the commit.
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
            // The value is stepped over here, or the next turn would take it for a file name.
            value = args[++i];
        } else if (a.rfind("--to=", 0) == 0) {
            value = a.substr(5);
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" has size 1, so it is not an option here and goes to the file names.
            return usage_error("convert", "convert: unknown option " + a);
        } else {
            files.push_back(a);
            continue;
        }
        pelk::Framing f;
        if (!framing_of(value, f))
            return usage_error("convert", "convert: --to needs marked or counted");
        // A repeated --to replaces the earlier one.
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
    // The signature is taken off here, so that the FrameReader made below starts at the first
    // record. A negative result is no byte: -2 is a read error and -1 the end of an empty file.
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
    // The enumerators of Framing have the signature bytes as their values, so the cast gives the
    // byte to write here and, the other way, the framing to read with below.
    const uint8_t signature = static_cast<uint8_t>(*to);
    if (!out.write(std::span<const uint8_t>(&signature, 1), err)) {
        message(files[1], err);
        return EXIT_INPUT;
    }
    FrameReader reader(in, static_cast<pelk::Framing>(sig));
    for (Frame f; reader.next(f);) {
        const std::string where =
            "record " + std::to_string(f.number) + " at offset " + std::to_string(f.offset) + ": ";
        // A record can be cut short by a failed read or by the end of the file; a read error is
        // looked for first, as it is then the cause.
        if (!f.complete) {
            message(files[0], in.failed() ? in.error() : where + "end of file inside the record");
            return EXIT_INPUT;
        }
        // length is the record's full size and data what the reader kept of it; encoding a shorter
        // data would write a cut record that looks whole.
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
    // The loop also ends when a read fails between records. Without this test that would pass for
    // the end of the file, and a shortened OUT would be committed.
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

// The description goes through parse_json, from_json, overflows and write_pkd, and the output is
// touched last, so an error on the way leaves OUT as it was.
int cmd_make(const Args& args) {
    if (wants_help(args, kMakeHelp)) return EXIT_OK;
    std::optional<pelk::Framing> framing;
    std::vector<std::string> files;
    bool strict = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--strict") {
            strict = true;
            continue;
        }
        if (a == "--framing") {
            if (i + 1 >= args.size())
                return usage_error("make", "make: --framing needs marked or counted");
            value = args[++i];
        } else if (a.rfind("--framing=", 0) == 0) {
            value = a.substr(10);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("make", "make: unknown option " + a);
        } else {
            files.push_back(a);
            continue;
        }
        pelk::Framing f;
        if (!framing_of(value, f))
            return usage_error("make", "make: --framing needs marked or counted");
        framing = f;
    }
    if (files.size() != 2) return usage_error("make", "make: DESCRIPTION and OUT expected");

    std::string text, err;
    if (!read_whole(files[0], text, err)) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    std::optional<Json> doc = parse_json(text, err);
    std::optional<Description> d;
    // from_json runs only on a parsed document and clears err first, so err holds the message of
    // whichever step failed and the one test of d covers both.
    if (doc) d = from_json(*doc, err);
    if (!d) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    if (framing) d->framing = *framing;
    const std::vector<Overflow> over = overflows(d->run);
    // The whole list is reported before --strict decides, so one run shows each member to be
    // changed. Without --strict the same texts are warnings and the file is still written.
    for (const Overflow& o : over)
        message(files[0], std::string(strict ? "" : "warning: ") + overflow_text(o));
    if (strict && !over.empty()) {
        message(files[0], "beyond what vaduvav reads: not written (--strict)");
        return EXIT_INPUT;
    }
    if (!write_whole(files[1], pelk::write_pkd(d->run, {.framing = d->framing}), err)) {
        message(files[1], err);
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace pkdtool
