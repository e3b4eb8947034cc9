// Arbitrary bytes as a run data file given to pkdtool check and convert, as the commands run:
// every input ends in status 0 or 2; a file that converts to the other framing holds the same
// records afterwards, and no temporary file of the output is left in the directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/run/RecordScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace pkdtool;
    fuzzing::enter_private_dir();
    const fuzzing::InputTree tree;
    fuzzing::write_file("F.PKD", data, size);
    const int checked = cmd_check({"F.PKD"});
    if (checked != EXIT_OK && checked != EXIT_INPUT)
        fuzzing::violation("check ended with an unknown status", checked);
    const bool to_marked = size > 0 && data[0] == 0xFD;
    const int converted = cmd_convert({"--to", to_marked ? "marked" : "counted", "F.PKD", "G.PKD"});
    if (converted != EXIT_OK && converted != EXIT_INPUT)
        fuzzing::violation("convert ended with an unknown status", converted);
    fuzzing::check_disk_untouched();
    if (fuzzing::files().size() != (converted == EXIT_OK ? 2 : 1))
        fuzzing::violation("convert left a file behind or wrote none", converted);
    if (converted != EXIT_OK) return 0;
    const std::string in = fuzzing::read_file("F.PKD"), out = fuzzing::read_file("G.PKD");
    const Framed a = take_apart(pelk::Bytes(in.begin(), in.end()));
    const Framed b = take_apart(pelk::Bytes(out.begin(), out.end()));
    if (a.frames.size() != b.frames.size())
        fuzzing::violation("convert changed the number of records",
                           static_cast<int>(b.frames.size()));
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        if (a.frames[i].data != b.frames[i].data || !b.frames[i].complete ||
            b.frames[i].trailer_found)
            fuzzing::violation("convert changed a record", static_cast<int>(i + 1));
    return 0;
}
