// Entry of the program: the phases run in spl::run_VADUVAV; its normal end returns here,
// every other ending ends the process where it happens, with its exit status.
#include <csignal>

#include "recio/Program.h"
#include "spl/Driver.h"

int main(int argc, char** argv) {
    // A closed standard output is a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    recio::set_command_line(argc, argv);
    recio::end_process_at_endings();
    return spl::run_VADUVAV();
}
