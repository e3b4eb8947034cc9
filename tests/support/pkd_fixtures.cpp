/*
 * Moves whole files between disk and memory in binary mode, so line ends and NUL bytes pass
 * unchanged.
 */
#include "tests/support/pkd_fixtures.h"

#include <fstream>
#include <iterator>

namespace pkdtest {

void write_file(const std::string& path, std::span<const uint8_t> bytes) {
    // Truncation removes the tail of a longer earlier file.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace pkdtest
