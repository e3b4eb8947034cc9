// What the program's code writes to the console and to standard error, caught in memory
// while pkdtool calls it, so that pkdtool can show it in its own form.
#pragma once

#include <string>
#include <vector>

namespace pkdtool {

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

private:
    int out_ = -1;
    int err_ = -1;
};

}  // namespace pkdtool
