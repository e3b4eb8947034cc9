// Helpers for tests that work with files: a fresh temporary directory as the current
// directory, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pkdtest {

// Creates a fresh directory under the system's temporary directory and makes it the
// current directory; on destruction returns to the previous one and removes it.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

void write_file(const std::string& path, std::span<const uint8_t> bytes);
// The whole file, or an empty string when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace pkdtest
