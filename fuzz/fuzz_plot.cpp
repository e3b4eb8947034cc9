// pkdtool plot on one input split at the separator "\n@@@@\n" into a plot file, a results
// CSV for its model source ABC123A;MODA, and, when a third part is there, the run data
// file of its data lines: given with --run when the input's length is even, otherwise found
// as the site's run ABC123 in the current directory. The picture is drawn to OUT.svg, which
// holds an older picture before. Every input must end in status 0 to 2; a plot drawn is a
// well-formed XML document in UTF-8, a plot refused leaves the old picture as it was, and
// no other file may be left in the directory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/well_formed.h"
#include "tools/pkdtool/Commands.h"

namespace {

constexpr std::string_view kSeparator = "\n@@@@\n";
constexpr std::string_view kOld = "<svg>the older picture</svg>";

std::vector<std::string_view> split(std::string_view in) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = in.find(kSeparator);
        if (at == std::string_view::npos || parts.size() == 2) {
            parts.push_back(in);
            return parts;
        }
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + kSeparator.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace pkdtool;
    fuzzing::enter_private_dir();
    const fuzzing::InputTree tree;
    const std::vector<std::string_view> parts =
        split(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> inputs{"OUT.svg", "P.SPL"};
    fuzzing::write_file("P.SPL", parts[0]);
    fuzzing::write_file("OUT.svg", kOld);
    Args args{"P.SPL", "-o", "OUT.svg"};
    if (parts.size() > 1) {
        fuzzing::write_file("M.csv", parts[1]);
        inputs.emplace_back("M.csv");
        args.insert(args.end(), {"--calc", "ABC123A;MODA=M.csv"});
    }
    if (parts.size() > 2) {
        const bool given = size % 2 == 0;
        const char* name = given ? "R.PKD" : "ABC123.PKD";
        fuzzing::write_file(name, parts[2]);
        inputs.emplace_back(name);
        if (given) args.insert(args.end(), {"--run", "R.PKD"});
    }
    const int status = cmd_plot(args);
    if (status != EXIT_OK && status != EXIT_USAGE && status != EXIT_INPUT)
        fuzzing::violation("plot ended with an unknown status", status);
    fuzzing::check_disk_untouched();
    std::sort(inputs.begin(), inputs.end());
    if (fuzzing::files() != inputs)
        fuzzing::violation("plot left a file behind or removed one", status);
    const std::string out = fuzzing::read_file("OUT.svg");
    if (status != EXIT_OK) {
        if (out != kOld) fuzzing::violation("a refused plot changed the old picture", status);
        return 0;
    }
    if (const std::string problem = fuzzing::xml_problem(out); !problem.empty())
        fuzzing::violation("the picture is no well-formed XML: " + problem, 0);
    return 0;
}
