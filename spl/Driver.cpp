#include "spl/Driver.h"

#include "recio/Program.h"
#include "recio/Records.h"
#include "util/PARSE0.h"
#include "vaduvav/Version.h"

namespace spl {
namespace {
// Constant-initialised: nothing runs before main. Some members start other than zero, so the
// state, run record included, lies in .data: its pages come from the program file when first
// touched and are copied when first written.
constinit Program program;
}  // namespace

Program& state() {
    return program;
}

void reset_state() {
    program.cmd = CommandLine{};
    program.set = Settings{};
    program.sel = Selection{};
    pelk::reset(program.run);
    util::reset_tokenizer();
    recio::reset();
}

namespace {
[[noreturn]] void usage(int16_t status) {
    recio::check(recio::print(recio::CONSOLE, "Produces .SPL file for run."));
    recio::check(
        recio::print(recio::CONSOLE, "Use:  VADUVAV runid [model1 model2 ", "... model8]"));
    recio::check(recio::print(recio::CONSOLE, "Output to runid.SPL."));
    recio::exit_with_code(status);
}
}  // namespace

// Command line: field 1 is the run identifier, with an optional side letter at its end
// (A or R: side 1, B: side 2, upper case only); fields 2 to 9 are model names. "--help" or
// "--version" as the only argument asks for the usage text or the version line.
void command_line(CommandLine& cmd) {
    const std::string_view tail = recio::command_tail();
    if (tail == " --help") usage(0);
    if (tail == " --version") {
        recio::check(recio::print(recio::CONSOLE, "vaduvav " VADUVAV_VERSION));
        recio::exit_with_code(0);
    }
    recio::get_command_line(cmd.LINE);
    int16_t n = 80;
    util::PARSE0(n, cmd.LINE.view(), 9);
    util::PARSE1(cmd.LINE.view(), cmd.LRUNID, cmd.RUNID, 1);
    if (cmd.RUNID(1) == ' ') usage(2);
    cmd.ISIDE = 0;
    cmd.LRUN = cmd.LRUNID;
    if (cmd.LRUNID > 1) {
        char side = cmd.RUNID(cmd.LRUNID);
        if (side == 'A' || side == 'R' || side == 'B') {
            cmd.ISIDE = side == 'B' ? 2 : 1;
            cmd.LRUN = static_cast<int16_t>(cmd.LRUNID - 1);
        }
    }
    cmd.NMODEL = MAXMOD;
    for (int k = 1; k <= MAXMOD; ++k) {
        int16_t len;
        util::PARSE1(cmd.LINE.view(), len, cmd.MODNAM(k), static_cast<int16_t>(k + 1));
        if (cmd.MODNAM(k)(1) == ' ') {
            cmd.NMODEL = static_cast<int16_t>(k - 1);
            break;
        }
    }
}

int run_VADUVAV() {
    recio::Routine here("VADUVAV");
    Program& p = program;
    command_line(p.cmd);
    site_configuration(p.cmd, p.set);
    open_run(p.cmd, p.set, p.run);
    species_list(p.set, p.sel);
    select_channels(p.cmd, p.run, p.sel);
    plot_header(p.cmd, p.run);
    plot_series(p.cmd, p.run, p.sel);
    return recio::finish(0);
}

void VADUVAV() {
    throw recio::ProgramEnd{run_VADUVAV()};
}

}  // namespace spl
