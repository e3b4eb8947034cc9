// What check and explain say of a run, for the commands that show it beside other facts
// (the report): check's verdict on a run data file, and explain's on the species of a run
// that its plot file lacks. Each is the command's own code (commands/Check.cpp,
// commands/Explain.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace pkdtool {

// check on one file: its problems, each as check prints it without the file's name
// ("record 3 (channel 1) at offset 200: short record: ..."); sound when read and none.
struct RunVerdict {
    bool read = false;
    std::string error;  // why the file could not be read
    std::size_t records = 0;
    std::vector<std::string> problems;
    bool sound() const { return read && problems.empty(); }
};
RunVerdict check_run(const std::string& path);

// explain on a run identifier (with its side letter, as vaduvav takes it) in the current
// directory: the run data file as vaduvav names it, the first header text of the run that
// says more than its identifier (its bytes), and each species of the species list that
// gets no block with explain's reason in one line. Where vaduvav would end before the
// selection, ended says why in one line.
struct RunExplanation {
    int status = 0;
    std::string run_file;  // as vaduvav builds it ("runs\ABC123.PKD"); empty before the run
    std::string title;
    std::vector<std::pair<std::string, std::string>> absent;  // species, reason
    std::string ended;
};
RunExplanation explain_run(const std::string& runid);

}  // namespace pkdtool
