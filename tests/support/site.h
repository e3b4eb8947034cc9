// A site directory for end-to-end tests: a fresh temporary directory in which files are
// written, the built program is run with a command line, and what it printed, its exit
// status and the files it left behind are read back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class Site {
public:
    Site();
    ~Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void mkdir(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::string read(const std::string& name) const;
    // Names of the entries of the directory, sorted.
    std::vector<std::string> list() const;

    // Runs the program in this directory with the given arguments (no shell).
    RunResult run(const std::vector<std::string>& args) const;
    // Runs prog (searched on PATH when it holds no slash) in this directory; its standard
    // input is input when given, else /dev/null.
    RunResult run_program(const std::string& prog, const std::vector<std::string>& args,
                          const std::string* input = nullptr) const;

private:
    std::string dir_;
};

std::string read_file(const std::string& path);

// The console bytes of list-directed records: CR LF before each, one CR LF at the end.
std::string console(std::initializer_list<std::string> records);

}  // namespace testing_support
