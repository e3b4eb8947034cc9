// A site directory for end-to-end tests: a fresh temporary directory in which files are
// written, a program is started with a command line, and what it printed, its exit status
// and the files it left behind are read back.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;  // standard output, unless it went to a file or descriptor of the caller
    std::string err;
    long max_rss_kb = 0;  // the program's peak resident memory
};

// How a program is started in a site. It runs with the site as its current directory, at
// most a minute of processor time (SIGXCPU) and ten minutes in all (a wait without end ends
// by SIGALRM).
struct Launch {
    std::string program = VADUVAV_BINARY;  // searched on PATH when it holds no slash
    std::vector<std::string> args;
    std::optional<std::string> input;  // the bytes of standard input, or else:
    std::string in = "/dev/null";      // the file opened as standard input
    std::string out;                   // standard output: this file, or captured when empty
    int out_fd = -1;                   // or this descriptor
    rlim_t file_size = RLIM_INFINITY;  // the limit on the size of a file it writes
    // Run as user nobody when the tests run as root (else as the user itself), from a copy
    // of the program that user can reach; see Site::why_not_as_nobody.
    bool as_nobody = false;
    std::function<void(pid_t)> while_running;  // called once the program is started
};

class Site {
public:
    Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    const std::string& dir() const { return dir_.path(); }
    std::string path(const std::string& name) const { return dir() + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void mkdir(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::string read(const std::string& name) const;
    // Names of the entries of the directory, sorted.
    std::vector<std::string> list() const;

    // Starts a program in this directory (no shell) and waits for its end: the one way the
    // tests start programs.
    RunResult launch(const Launch& l) const;
    // vaduvav with the given arguments.
    RunResult run(const std::vector<std::string>& args) const;
    // prog with the given arguments; its standard input is input when given, else /dev/null.
    RunResult run_program(const std::string& prog, const std::vector<std::string>& args,
                          const std::string* input = nullptr) const;

    // Why program cannot be run as user nobody here ("" when it can): the tests run as root,
    // and the copy of the program made beside the site lies where that user cannot reach it
    // ($TMPDIR inside a private directory).
    std::string why_not_as_nobody(const std::string& program) const;

private:
    std::string copy_for_nobody(const std::string& program, std::string& why) const;

    TempDir dir_;
    // Copies of programs that user nobody runs; the build tree may lie in a directory only
    // its owner can enter (a clone under a home directory of mode 0700).
    mutable std::optional<TempDir> copies_;
};

// pkdtool with the given arguments in the site; input (when given) is its standard input.
RunResult pkdtool(const Site& site, const std::vector<std::string>& args,
                  const std::string* input = nullptr);

std::string read_file(const std::string& path);
// A file of the source tree, by its path from the top.
std::string source_file(const std::string& rel);
std::string as_string(const std::vector<uint8_t>& bytes);

// The console bytes of list-directed records: CR LF before each, one CR LF at the end.
std::string console(std::initializer_list<std::string> records);

}  // namespace testing_support
