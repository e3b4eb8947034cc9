// make: a run data file from its JSON description.
#include <optional>

#include "tools/pkdtool/Capacities.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/InputStream.h"
#include "tools/pkdtool/Json.h"
#include "tools/pkdtool/ReplacedFile.h"
#include "tools/pkdtool/RunJson.h"

namespace pkdtool {
int cmd_make(const Args& args) {
    Parsed parsed;
    if (const auto st = parse_arguments("make", args, parsed)) return *st;
    std::optional<pelk::Framing> framing;
    if (const std::string* name = parsed.value("framing")) {
        pelk::Framing f;
        if (!framing_of(*name, f)) return usage_error("make", "--framing needs marked or counted");
        framing = f;
    }
    const std::vector<std::string>& files = parsed.operands;
    if (files.size() != 2) return usage_error("make", "DESCRIPTION and OUT expected");

    std::string text, err;
    if (!read_whole(files[0], text, err)) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    std::optional<Json> doc = parse_json(text, err);
    std::optional<Description> d;
    if (doc) d = from_json(*doc, err);
    if (!d) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    if (framing) d->framing = *framing;
    const bool strict = parsed.has("strict");
    const std::vector<Overflow> over = overflows(d->run);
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
