// Each pkdtool command on an argument vector: the input's first byte chooses the command
// (its row in the command table), the rest are its arguments, separated by NUL bytes (at most 16).
// The directory holds the sample site (its configuration, species list and run), the sample run as
// F.PKD, its plot file F.SPL, model results M.csv and the run's description D.json, so that the
// arguments can name real inputs, and an empty directory X.png (named as an output file is).
// Every vector must end in status 0 to 2 (explain: 0 to 4, the statuses of vaduvav) with no
// temporary or scratch file left. Every file a command reads, writes or makes (export's and plot's
// -o DIR/ included) lies in the memory tree, which starts afresh for each input. The arguments are
// kept inside the directory: a name that starts at the root or climbs out with ".." is made
// relative, and the system's devices, which stay the system's, are out of reach (a name through
// "dev/" is spelled "deV/").
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "fuzz/fuzz_support.h"
#include "recio/Sys.h"
#include "tools/pkdtool/Cli.h"

namespace {

using pkdtool::Args;

std::string source_file(const char* path) {
    std::ifstream in(std::string(VADUVAV_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Site {
    std::string run, configuration, species, plot, results, description;
};

const Site& site() {
    static const Site s = [] {
        Site t;
        const pelk::Bytes run = pelk::write_pkd(sample::abc123());
        t.run.assign(run.begin(), run.end());
        t.configuration = source_file("examples/site/MODELING.PRM");
        t.species = source_file("examples/site/PLTNAMES.LIS");
        t.plot = source_file("examples/expected/ABC123.SPL");
        t.results = source_file("docs/ABC123A_MODA.csv");
        t.description = source_file("examples/sample_run.json");
        return t;
    }();
    return s;
}

// The argument as it may stand: inside the directory, away from the devices.
std::string kept_inside(std::string a) {
    for (std::size_t i = 0; i + 2 < a.size(); ++i)
        if (a[i] == '.' && a[i + 1] == '.' && (a[i + 2] == '/' || a[i + 2] == '\\')) a[i] = '_';
    fuzzing::away_from_devices(a);
    const std::size_t first = a.find_first_not_of(" \t");
    if (first != std::string::npos && (a[first] == '/' || a[first] == '\\')) a.insert(first, ".");
    return a;
}

// A temporary name of a replaced output, "FINAL.PID-K.tmp" with this process's PID, stands
// in dir. (An output the arguments name may itself end in ".tmp", as "M.tmp" does.)
bool temporary_left(const char* dir) {
    static const std::string mark = "." + std::to_string(recio::sys::getpid()) + "-";
    for (const std::string& name : recio::sys::memory::list(dir)) {
        if (!name.ends_with(".tmp")) continue;
        const std::size_t at = name.rfind(mark);
        if (at == std::string::npos || at == 0) continue;
        const std::string_view k(name.data() + at + mark.size(),
                                 name.size() - at - mark.size() - 4);
        if (!k.empty() && k.find_first_not_of("0123456789") == std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Site& s = site();  // read before the directory changes
    static const bool stdin_closed = [] {
        // Standard input ("-") reads as empty, never waits.
        const int fd = ::open("/dev/null", O_RDONLY);
        return fd >= 0 && ::dup2(fd, 0) == 0;
    }();
    (void)stdin_closed;
    fuzzing::enter_private_dir();
    const fuzzing::InputTree tree;
    if (size == 0) return 0;
    const std::span<const pkdtool::Command> table = pkdtool::commands();
    const pkdtool::Command& cmd = table[data[0] % table.size()];
    const std::string_view name = cmd.name;

    fuzzing::write_file("MODELING.PRM", s.configuration);
    fuzzing::write_file("PLTNAMES.LIS", s.species);
    recio::sys::memory::make_dir("runs");
    recio::sys::memory::make_dir("X.png");
    fuzzing::write_file("runs/ABC123.PKD", s.run);
    fuzzing::write_file("F.PKD", s.run);
    fuzzing::write_file("F.SPL", s.plot);
    fuzzing::write_file("M.csv", s.results);
    fuzzing::write_file("D.json", s.description);

    Args args;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t start = 0;
    while (!rest.empty() && args.size() < 16) {
        const std::size_t nul = rest.find('\0', start);
        args.push_back(kept_inside(std::string(rest.substr(start, nul - start))));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    const int status = cmd.run(args);
    fuzzing::check_disk_untouched();
    // explain ends with the status vaduvav would end with; the others with 0 to 2.
    const int highest = name == "explain" ? 4 : 2;
    if (status < 0 || status > highest)
        fuzzing::violation("a command ended with an unknown status", status);
    if (fuzzing::scratch_file_left() || temporary_left(".") || temporary_left("runs"))
        fuzzing::violation("a command left a temporary file", status);
    return 0;
}
