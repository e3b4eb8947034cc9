// What the commands share: messages in the form "pkdtool: FILE: message", exit statuses, the
// arguments of a command.
#pragma once

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"

namespace pkdtool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_INPUT = 2;

using Args = std::vector<std::string>;

// "pkdtool: FILE: message" on standard error.
void message(const std::string& file, const std::string& text);
// "pkdtool: message", a hint to the command's help, and EXIT_USAGE.
int usage_error(const std::string& command, const std::string& text);
// True when args holds --help (or -h); the help text is then printed.
bool wants_help(const Args& args, const char* help);

// The framing a word names: marked or counted.
bool framing_of(const std::string& name, pelk::Framing& f);

}  // namespace pkdtool
