// The whole program on one input split at the separator "\n@@@@\n" into four parts: the
// command arguments (separated by NUL bytes), MODELING.PRM, the species list PLTNAMES.LIS
// and the run data file R.PKD. A part that is missing leaves its file out. Each input runs
// in an empty tree of files in memory; the exit status must be one of 0 to 4, no scratch or
// temporary file may be left, and a run that does not end with 0 leaves no plot file and an
// older plot file of its name (put there when the run identifier is a plain name) as it
// was. Slashes in the arguments become underscores, so a run identifier cannot name a plot
// file outside the directory; the configuration names no device ("dev/" becomes "deV/").
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "recio/Program.h"
#include "spl/Driver.h"

namespace {

constexpr std::string_view kSeparator = "\n@@@@\n";
constexpr std::string_view kOldPlot = "#NOWARN\r\n* OLDER\r\n";

// A run identifier that names its plot file as it stands: letters and digits, 1 to 8.
bool plain(const std::string& id) {
    return !id.empty() && id.size() <= 8 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
    });
}

std::vector<std::string_view> split(std::string_view in) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = in.find(kSeparator);
        if (at == std::string_view::npos || parts.size() == 3) {
            parts.push_back(in);
            return parts;
        }
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + kSeparator.size());
    }
}

void write_part(const char* name, std::string_view part) {
    fuzzing::write_file(name, reinterpret_cast<const uint8_t*>(part.data()), part.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzing::enter_private_dir();
    const std::vector<std::string_view> parts =
        split(std::string_view(reinterpret_cast<const char*>(data), size));
    const fuzzing::InputTree tree;

    // Arguments: NUL-separated, at most 16 of them.
    std::string tail(parts[0].substr(0, 400));
    for (char& c : tail)
        if (c == '/' || c == '\\') c = '_';
    std::vector<std::string> args{"vaduvav"};
    std::size_t start = 0;
    while (args.size() < 17) {
        const std::size_t nul = tail.find('\0', start);
        args.push_back(tail.substr(start, nul == std::string::npos ? nul : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    if (parts.size() > 1) {
        // The files the configuration names stay in the tree: a device of the system (the
        // tree passes "/dev/..." through) would be an input from outside it, and /dev/zero
        // or /dev/full as the species list an endless line, read as long as it lasts.
        std::string configuration(parts[1]);
        fuzzing::away_from_devices(configuration);
        write_part("MODELING.PRM", configuration);
    }
    if (parts.size() > 2) write_part("PLTNAMES.LIS", parts[2]);
    if (parts.size() > 3) write_part("R.PKD", parts[3]);
    // An older plot file of the run's name, when the run identifier is a plain name.
    std::string old_plot;
    if (args.size() > 1 && plain(args[1])) {
        old_plot = args[1] + ".SPL";
        write_part(old_plot.c_str(), kOldPlot);
    }

    spl::reset_state();
    recio::set_command_line(static_cast<int>(argv.size()), argv.data());
    int code = -1;
    try {
        spl::VADUVAV();
    } catch (const recio::ProgramEnd& end) {
        code = end.code;
    }
    if (code < 0 || code > 4) fuzzing::violation("exit status outside 0..4", code);
    const std::vector<std::string> names = fuzzing::files();
    if (fuzzing::with_scratch_name(names)) fuzzing::violation("scratch file left behind", code);
    if (fuzzing::with_suffix(names, ".tmp")) fuzzing::violation("temporary file left behind", code);
    if (code == 0) return 0;
    for (const std::string& name : names)
        if (name.ends_with(".SPL") && name != old_plot)
            fuzzing::violation("plot file of a failed run", code);
    if (!old_plot.empty() && fuzzing::read_file(old_plot.c_str()) != kOldPlot)
        fuzzing::violation("a failed run changed the older plot file", code);
    return 0;
}
