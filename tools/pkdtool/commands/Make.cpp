// make: a run data file from its JSON description.
#include <optional>

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/InputStream.h"
#include "tools/pkdtool/Json.h"
#include "tools/pkdtool/ReplacedFile.h"
#include "tools/pkdtool/RunJson.h"

namespace pkdtool {
namespace {

const char* const kMakeHelp =
    "Usage: pkdtool make DESCRIPTION.json OUT.PKD [--framing marked|counted]\n"
    "Build a run data file from the JSON description that 'pkdtool dump --json' prints.\n"
    "The framing is the description's unless --framing names one; counted records get the\n"
    "smallest header. A member left out of the description takes the writer's default;\n"
    "counts left out are the sizes of their lists. DESCRIPTION and OUT may be -.\n";

}  // namespace

int cmd_make(const Args& args) {
    if (wants_help(args, kMakeHelp)) return EXIT_OK;
    std::optional<pelk::Framing> framing;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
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
    if (doc) d = from_json(*doc, err);
    if (!d) {
        message(files[0], err);
        return EXIT_INPUT;
    }
    if (framing) d->framing = *framing;
    if (!write_whole(files[1], pelk::write_pkd(d->run, {.framing = d->framing}), err)) {
        message(files[1], err);
        return EXIT_INPUT;
    }
    return EXIT_OK;
}

}  // namespace pkdtool
