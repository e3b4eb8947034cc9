// Shared parts of the fuzz targets: a private working directory made once per process,
// emptied between inputs, and the checks every target makes after an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// On its first call: creates a private directory under the temporary directory, makes it
// the current directory and sends the record layer's standard output and standard error to
// /dev/null. Later calls do nothing. It runs from the first input rather than at start-up,
// so that the fuzzer has read its relative corpus and dictionary paths before the change.
void enter_private_dir();
// Removes every entry of the current directory (the program creates only files).
void empty_dir();
// Writes the bytes to the file, replacing it.
void write_file(const char* name, const uint8_t* data, std::size_t size);
// True when a scratch file ("<n>&&&&&&.tmp") is in the current directory.
bool scratch_file_left();
// Reports the violation on standard error and aborts, which libFuzzer counts as a finding.
[[noreturn]] void violation(std::string_view what, int value);

}  // namespace fuzzing
