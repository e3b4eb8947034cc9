#include "spl/Driver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/SpareStorage.h"
#include "util/PARSE0.h"
#include "vaduvav/Version.h"

namespace spl {
namespace {
// The program state as zero bytes, texts included.
constexpr Program zero_filled() {
    using pelk::detail::zero_text, pelk::detail::zero_texts;
    Program p;
    p.cmd.LINE = zero_text<decltype(p.cmd.LINE)::capacity>();
    p.cmd.RUNID = zero_text<decltype(p.cmd.RUNID)::capacity>();
    p.cmd.MODNAM = zero_texts<decltype(p.cmd.MODNAM)>();
    p.set.PLTFIL = zero_text<decltype(p.set.PLTFIL)::capacity>();
    p.set.PKDDIR = zero_text<decltype(p.set.PKDDIR)::capacity>();
    p.sel.SPNAME = zero_texts<decltype(p.sel.SPNAME)>();
    p.sel.SPLABEL = zero_texts<decltype(p.sel.SPLABEL)>();
    return p;
}
template <class T>
constexpr bool all_zero(const T& v) {
    const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(v);
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}
// Every byte zero, so the state lies in zero-filled storage: nothing runs before main, and
// the run record (all but a few KB of the state, its start state zero bytes) stays untouched
// zero pages until the reader fills them.
static_assert(all_zero(zero_filled().cmd) && all_zero(zero_filled().set) &&
              all_zero(zero_filled().sel));
constinit Program program = zero_filled();

// The texts of the parts other than the run record blanked where they lie, a few wide fills
// for each (not a copy of each part built text by text). Those parts' other fields are zero
// in their start state, as the storage holds them, so this gives them their start state.
template <class T>
constexpr void blank(T& texts) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (std::is_constant_evaluated())
        texts = T{};
    else
        std::memset(static_cast<void*>(&texts), ' ', sizeof texts);
}
// The selection's texts, most of the bytes to blank, are blanked on their own: a run that
// ends before its species list never touches them.
constexpr void blank_all_but_selection(Program& p) {
    blank(p.cmd.LINE);
    blank(p.cmd.RUNID);
    blank(p.cmd.MODNAM);
    blank(p.set.PLTFIL);
    blank(p.set.PKDDIR);
}
constexpr void blank_selection(Program& p) {
    blank(p.sel.SPNAME);
    blank(p.sel.SPLABEL);
}
constexpr void blank_texts(Program& p) {
    blank_all_but_selection(p);
    blank_selection(p);
}
template <class T>
constexpr bool same_bytes(const T& a, const T& b) {
    return std::bit_cast<std::array<unsigned char, sizeof(T)>>(a) ==
           std::bit_cast<std::array<unsigned char, sizeof(T)>>(b);
}
// blank_texts leaves no text out.
constexpr bool blanked_is_start_state() {
    Program p = zero_filled();
    blank_texts(p);
    return same_bytes(p.cmd, CommandLine{}) && same_bytes(p.set, Settings{}) &&
           same_bytes(p.sel, Selection{});
}
static_assert(blanked_is_start_state());
// The parts other than the run record are given their start state, blank texts, when the
// state is first asked for; a run gives the selection its start state only when it comes to
// the species list.
enum class Started : uint8_t { No, AllButSelection, All };
Started started = Started::No;

Program& run_state() {
    if (started == Started::No) {
        blank_all_but_selection(program);
        started = Started::AllButSelection;
    }
    return program;
}
}  // namespace

Program& state() {
    if (started != Started::All) {
        if (started == Started::No) blank_all_but_selection(program);
        blank_selection(program);
        started = Started::All;
    }
    return program;
}

void* Program::operator new(std::size_t size) {
    return recio::SpareStorage<Program>::take(size);
}

void Program::operator delete(void* p) noexcept {
    recio::SpareStorage<Program>::give(p);
}

void reset_state() {
    // The start state of the parts other than the run record, made once: a fresh temporary
    // would blank each of the selection's 200 texts again for every reset.
    static const CommandLine start_cmd;
    static const Settings start_set;
    static const Selection start_sel;
    started = Started::All;
    program.cmd = start_cmd;
    program.set = start_set;
    program.sel = start_sel;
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
// (A or R: side 1, B: side 2, upper case only); fields 2 to 9 are model names. "--help" (or
// "-h") or "--version" as the only argument asks for the usage text or the version line.
void command_line(CommandLine& cmd) {
    const std::string_view tail = recio::command_tail();
    if (tail == " --help" || tail == " -h") usage(EXIT_DONE);
    if (tail == " --version") {
        recio::check(recio::print(recio::CONSOLE, "vaduvav " VADUVAV_VERSION));
        recio::exit_with_code(EXIT_DONE);
    }
    recio::get_command_line(cmd.LINE);
    int16_t n = 80;
    util::PARSE0(n, cmd.LINE.view(), 9);
    util::PARSE1(cmd.LINE.view(), cmd.LRUNID, cmd.RUNID, 1);
    if (cmd.RUNID(1) == ' ') usage(EXIT_NO_INPUT);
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
    Program& p = run_state();
    command_line(p.cmd);
    site_configuration(p.cmd, p.set);
    open_run(p.cmd, p.set, p.run);
    species_list(p.set, state().sel);
    select_channels(p.cmd, p.run, p.sel);
    plot_header(p.cmd, p.run);
    plot_series(p.cmd, p.run, p.sel);
    return recio::finish(EXIT_DONE);
}

void VADUVAV() {
    throw recio::ProgramEnd{run_VADUVAV()};
}

}  // namespace spl
