// The whole program on one input split at the separator "\n@@@@\n" into four parts: the
// command arguments (separated by NUL bytes), MODELING.PRM, the species list PLTNAMES.LIS
// and the run data file R.PKD. A part that is missing leaves its file out. Each input runs
// in the emptied private directory; the exit status must be one of 0 to 4, no scratch or
// temporary file may be left, and a run that does not end with 0 leaves no plot file (the
// directory holds no older one to keep). Slashes in the arguments become underscores, so a run
// identifier cannot name a plot file outside the private directory.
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
    fuzzing::empty_dir();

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

    if (parts.size() > 1) write_part("MODELING.PRM", parts[1]);
    if (parts.size() > 2) write_part("PLTNAMES.LIS", parts[2]);
    if (parts.size() > 3) write_part("R.PKD", parts[3]);

    spl::reset_state();
    recio::set_command_line(static_cast<int>(argv.size()), argv.data());
    int code = -1;
    try {
        spl::VADUVAV();
    } catch (const recio::ProgramEnd& end) {
        code = end.code;
    }
    if (code < 0 || code > 4) fuzzing::violation("exit status outside 0..4", code);
    if (fuzzing::scratch_file_left()) fuzzing::violation("scratch file left behind", code);
    if (fuzzing::left_with_suffix(".tmp")) fuzzing::violation("temporary file left behind", code);
    if (code != 0 && fuzzing::left_with_suffix(".SPL"))
        fuzzing::violation("plot file of a failed run", code);
    return 0;
}
