// Helpers for tests that work with files: whole-file reads and writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pkdtest {

void write_file(const std::string& path, std::span<const uint8_t> bytes);
// The whole file, or an empty string when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace pkdtest
