// Arbitrary bytes as a run data file, opened and read the way the program opens its run:
// the opening phase itself (unit 2 OLD UNFORMATTED READ, the signature byte choosing the
// framing, the scratch comment file on unit 10, RDPKD). Every input must end in one of the
// program's endings: read whole (then the normal end), status 2 (not a run data file, or a
// count beyond a table), 3 (a damaged record) or 4 (the failure report); and the scratch
// file must be gone afterwards.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "recio/Program.h"
#include "spl/Driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzing::enter_private_dir();
    const fuzzing::InputTree tree;
    fuzzing::write_file("F.PKD", data, size);
    spl::reset_state();
    spl::Program& p = spl::state();
    p.cmd.RUNID = "F";
    p.cmd.LRUNID = 1;
    p.cmd.LRUN = 1;
    int code = -1;
    try {
        spl::open_run(p.cmd, p.set, p.run);
        recio::exit_with_code(0);
    } catch (const recio::ProgramEnd& end) {
        code = end.code;
    }
    if (code != 0 && code != 2 && code != 3 && code != 4)
        fuzzing::violation("reading the run ended with an unknown status", code);
    if (fuzzing::scratch_file_left()) fuzzing::violation("scratch file left behind", code);
    return 0;
}
