// Program end and failure reporting. Every ending of the program (normal end, a chosen
// exit status, a stop text, the failure report) closes all units and throws ProgramEnd,
// which only main() catches; so no caller gets control back, and tests can run every
// ending in-process. The normal end of the whole program may instead close the units with
// finish() and return its status from main.
#pragma once

#include <cstdint>
#include <string_view>

#include "recio/Text.h"

namespace recio {

struct ProgramEnd {
    int code;
};

// The exit statuses of the endings that recio makes itself; a program names its own.
constexpr int16_t EXIT_STOPPED = 3;         // stop_with_message
constexpr int16_t EXIT_FAILURE_REPORT = 4;  // failure_report

// Routines push their name on the chain shown by the failure report ("in RDPKD",
// "Called by VADUVAV"): recio::Routine here("RDPKD");
class Routine {
public:
    explicit Routine(const char* name);
    ~Routine();
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
};

// Returns only for status 0; any other status runs the failure report (exit code 4).
[[noreturn]] void failure_report(int16_t status);
inline void check(int16_t status) {
    if (status != 0) [[unlikely]]
        failure_report(status);
}

// The endings other than the normal one throw ProgramEnd unless a program has asked for
// this: from then on they end the process at once with the same exit status. The units are
// closed before every ending, so nothing is left to do after one, and a program that does
// nothing after its endings pays for no unwinding.
void end_process_at_endings();

// Closes all units and ends the process with the low 8 bits of code.
[[noreturn]] void exit_with_code(int16_t code);
// The same closing, for a caller that returns the status itself: the low 8 bits of code.
// A unit that fails to close runs the failure report, which throws as always.
int finish(int16_t code);
// CR LF and the text on standard error (no line end after it), all units closed, exit code 3.
[[noreturn]] void stop_with_message(std::string_view text);

// The command tail: a blank, then the arguments joined with single blanks (an empty first
// argument as the empty quoted field ''); the first 80 (or N) characters, blank-padded.
void set_command_line(int argc, const char* const* argv);
template <std::size_t N>
void get_command_line(Text<N>& line);
std::string_view command_tail();

// Where standard output and standard error go (tests redirect them to files).
void set_output_fds(int out_fd, int err_fd);
// Where standard input (unit 5) reads from.
void set_input_fd(int in_fd);
// Forget every unit, the routine chain and the scratch counter without writing anything:
// a fresh program start for in-process tests and fuzzing.
void reset();

template <std::size_t N>
void get_command_line(Text<N>& line) {
    line = command_tail();
}

}  // namespace recio
