// What the program's code writes to the console and to standard error, caught in memory
// while pkdtool calls it, so that pkdtool can show it in its own form.
#pragma once

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "recio/Program.h"

namespace pkdtool {

// What a piece of the program's code printed while it ran, and whether it ended the program.
struct Captured {
    bool ended = false;                 // it ended the program (recio::ProgramEnd)
    int status = 0;                     // the exit status it ended with
    std::vector<std::string> out, err;  // console lines, standard error lines

    // The console lines, then the standard error lines.
    std::vector<std::string> lines() && {
        out.insert(out.end(), std::make_move_iterator(err.begin()),
                   std::make_move_iterator(err.end()));
        return std::move(out);
    }
};

class Capture {
public:
    Capture();   // recio's standard output and error go to memory from here on
    ~Capture();  // and back to the process's own
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The lines written since the last take (console records begin with CR LF; the final
    // CR LF of the program end makes no line).
    std::vector<std::string> take_out();
    std::vector<std::string> take_err();

    // Runs fn (a phase of the program, or a call into its libraries) and takes the lines it
    // printed; an end of the program inside fn ends only fn.
    template <class F>
    Captured run(F&& fn) {
        Captured c;
        try {
            fn();
        } catch (const recio::ProgramEnd& end) {
            c.ended = true;
            c.status = end.code;
        }
        c.out = take_out();
        c.err = take_err();
        return c;
    }

private:
    int out_ = -1;
    int err_ = -1;
};

// One call run as Capture::run runs it, with a capture of its own.
template <class F>
Captured captured(F&& fn) {
    Capture cap;
    return cap.run(std::forward<F>(fn));
}

}  // namespace pkdtool
