// What the commands share: messages in the form "pkdtool: FILE: message", exit statuses, and
// the command table: each command's name, its function, its synopsis, its one-line summary
// and its options, from which the main help, each command's help and the option parser all
// work.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tools/pkdtool/TextEncoding.h"

namespace pkdtool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_INPUT = 2;

using Args = std::vector<std::string>;

// "pkdtool: FILE: message" on standard error.
void message(const std::string& file, const std::string& text);
// "pkdtool COMMAND: message" (just "pkdtool: message" for no command), a hint to the
// command's help, and EXIT_USAGE.
int usage_error(std::string_view command, const std::string& text);

// An option of a command: --name, with a one-letter form -x where there is one.
struct Option {
    const char* name;
    char letter;        // 0: none
    const char* value;  // what its value is ("FILE"); nullptr: it takes none
    const char* help;   // one line
};

// A row of the command table.
struct Command {
    const char* name;
    int (*run)(const Args& args);  // the arguments after the name; returns the exit status
    const char* synopsis;          // what follows "pkdtool NAME" in a usage line
    const char* summary;           // one line
    std::span<const Option> options;
    const char* description;  // the body of the command's help
};

// Every command, in the order the help lists them.
std::span<const Command> commands();
// The row of the command called name; nullptr when there is none.
const Command* find_command(std::string_view name);

// "Usage: pkdtool NAME SYNOPSIS", the description and the options (-h, --help among them).
std::string command_help(const Command& c);
// pkdtool --help: every command with its synopsis and summary.
std::string main_help();

// A command's arguments taken apart by its options.
struct Parsed {
    std::vector<std::pair<std::string, std::string>> options;  // name and value, in order
    std::vector<std::string> operands;

    bool has(std::string_view name) const;
    // The value given last; nullptr when the option was not given.
    const std::string* value(std::string_view name) const;
    // Every value given, in order.
    std::vector<std::string> values(std::string_view name) const;
};

// Takes the arguments of the named command apart as getopt_long does, and says what is wrong
// in its words: --opt value, --opt=value, a prefix that names one option (--out), -x value,
// -xVALUE, flags joined (-qv), "--" ends the options; options and operands in any order. A
// value may not be empty (--output=). Returns nothing when the command is to run with out;
// otherwise the exit status: EXIT_OK after -h or --help printed the help, EXIT_USAGE after a
// usage error was reported ("invalid option -- 'x'", "option '--c' is ambiguous; ...").
std::optional<int> parse_arguments(std::string_view command, const Args& args, Parsed& out);

// The option of pkdtool itself that word (a first argument that begins with '-') names, by
// the same rules: "help" (--help, -h, --he) or "version" (--version, --vers). Nothing after a
// usage error was reported.
std::optional<std::string> main_option(const std::string& word);

// The code page --encoding names into cp (left as it is when the option is not given).
// Returns nothing when the name is one; otherwise the usage error's exit status.
std::optional<int> encoding_option(std::string_view command, const Parsed& parsed, CodePage& cp);

// The framing a word names: marked or counted.
bool framing_of(const std::string& name, pelk::Framing& f);

}  // namespace pkdtool
