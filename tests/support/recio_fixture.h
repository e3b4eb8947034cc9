// A fresh temporary working directory for tests of the record layer: the test runs with
// the directory as its current directory (and any memory file system a test turned on is
// turned off after it), standard output and standard error of the
// layer go to files that the test reads back, and every unit is forgotten before and
// after the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recio/Program.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class RecioDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Bytes the layer has sent to standard output / standard error so far.
    std::string out() const;
    std::string err() const;

public:
    // Files of the working directory (names relative to it): on disk, or in the memory file
    // system while it is in use (recio/Sys.h).
    static void write_file(const std::string& name, std::string_view bytes);
    static std::string read_file(const std::string& name);
    static bool exists(const std::string& name);  // anything of that name, links included
    static void make_dir(const std::string& name);
    static void make_link(const std::string& target, const std::string& name);
    static void set_mode(const std::string& name, mode_t mode);
    // The permission bits of what the name leads to; the name is a symbolic link itself.
    static mode_t mode_of(const std::string& name);
    static bool is_link(const std::string& name);
    static void remove(const std::string& name);
    // Entry names of a directory, sorted.
    static std::vector<std::string> list(const std::string& dir = ".");

private:
    static std::string read_fd(int fd);
    std::optional<TempDir> dir_;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

// Runs f, which must end the program, and returns the exit code it ended with; fails the
// test (and returns -1) when f returns normally.
template <class F>
int ending_code(F&& f) {
    try {
        f();
    } catch (const recio::ProgramEnd& e) {
        return e.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

}  // namespace testing_support
