// make: a run data file from its JSON description.
#include <optional>

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/io/ReplacedFile.h"
#include "tools/pkdtool/run/Capacities.h"
#include "tools/pkdtool/run/RunJson.h"
#include "tools/pkdtool/text/Json.h"

namespace pkdtool {

namespace {

// Builds a run data file in one pass: the description is read whole, parsed, converted to a run,
// checked against what vaduvav reads, then written. The option table fills MakeOptions through
// member pointers, and a step that fails reports it and ends the command, so OUT is written only
// after the earlier steps have passed.
struct MakeOptions {
    // Empty unless --framing is given, which leaves the description's own framing in force.
    std::optional<pelk::Framing> framing;
    bool strict = false;
};

constexpr Option MAKE_OPTIONS[] = {
    choice<&MakeOptions::framing, pelk::Framing::Marked, pelk::Framing::Counted>(
        "framing", "marked|counted", "needs", "the framing of OUT, instead of the description's"),
    flag<&MakeOptions::strict>("strict", 0, "refuse a description beyond what vaduvav reads"),
};

}  // namespace

const Declaration MAKE{
    MAKE_OPTIONS, "DESCRIPTION.json OUT.PKD", Operands::First,
    "a run data file from its JSON description",
    "Build a run data file from the JSON description that 'pkdtool dump --json' prints.\n"
    "The framing is the description's unless --framing names one; counted records get the\n"
    "smallest header. A member left out of the description takes the writer's default;\n"
    "counts left out are the sizes of their lists; a value null is the missing-value marker.\n"
    "DESCRIPTION and OUT may be -. Each count or field beyond what vaduvav reads gets a\n"
    "warning naming its member; with --strict such a description is refused (status 2).\n"};

int cmd_make(const Args& args) {
    MakeOptions o;
    std::vector<std::string> files;
    if (const auto st = parse_options("make", args, o, files)) return *st;
    if (files.size() != 2) return usage_error("make", "DESCRIPTION and OUT expected");

    std::string text, err;
    if (!read_whole(files[0], text, err)) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    // A failed parse leaves d empty as well, so the one check below covers both steps, and err
    // holds the message of whichever failed.
    std::optional<Json> doc = parse_json(text, err);
    std::optional<Description> d;
    if (doc) d = from_json(*doc, err);
    if (!d) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    if (o.framing) d->framing = *o.framing;
    // Copied out because the loop variable below is also named o and hides the options.
    const bool strict = o.strict;
    const std::vector<Overflow> over = overflows(d->run);
    for (const Overflow& o : over)
        message(files[0], std::string(strict ? "" : "warning: ") + overflow_text(o));
    // Tested after the loop, so each overflow is named before the refusal; without --strict they
    // are warnings and the file is still written.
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
