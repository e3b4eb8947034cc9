// Entry of the program: the phases run in spl::VADUVAV; every ending arrives here as a
// ProgramEnd carrying the exit status.
#include <csignal>

#include "recio/Program.h"
#include "spl/Driver.h"

int main(int argc, char** argv) {
    // A closed standard output is a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    recio::set_command_line(argc, argv);
    try {
        spl::VADUVAV();
    } catch (const recio::ProgramEnd& end) {
        return end.code;
    }
    return 0;
}
