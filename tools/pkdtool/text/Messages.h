// pkdtool's messages on standard error: "pkdtool: FILE: message", and a warning on a line of
// a file read ("pkdtool: FILE: line N: message").
#pragma once

#include <string>

namespace pkdtool {

// "pkdtool: FILE: message" on standard error.
void message(const std::string& file, const std::string& text);
// "pkdtool: FILE: line N: text" on standard error.
void warn(const std::string& file, int line, const std::string& text);

}  // namespace pkdtool
