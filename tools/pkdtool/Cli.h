// What the commands share: usage errors, exit statuses (messages are text/Messages.h), and
// the command table: each command's name, its function and its declaration (its option rows,
// operands, summary and description, in the command's own file), from which the main help,
// each command's help, its synopsis and the option parser all work.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/pkdtool/Options.h"
#include "tools/pkdtool/text/Messages.h"

namespace pkdtool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_INPUT = 2;

using Args = std::vector<std::string>;

// "pkdtool COMMAND: message" (just "pkdtool: message" for no command), a hint to the
// command's help, and EXIT_USAGE.
int usage_error(std::string_view command, const std::string& text);

// What a command's file declares beside its function: its option rows (Options.h), what its
// synopsis shows of the operands, its one-line summary and the body of its help.
enum class Operands : bool { Last, First };  // where the synopsis shows them
struct Declaration {
    std::span<const Option> options;
    const char* operands;  // "FILE.PKD", "IN.PKD OUT.PKD"
    Operands place;
    const char* summary;
    const char* description;
};

// A row of the command table.
struct Command {
    const char* name;
    int (*run)(const Args& args);  // the arguments after the name; returns the exit status
    const Declaration* declaration;
};

// Every command, in the order the help lists them.
std::span<const Command> commands();
// The row of the command called name; nullptr when there is none.
const Command* find_command(std::string_view name);

// What follows "pkdtool NAME" in a usage line, from the operands and the rows: each option
// in brackets but a required one, "..." after one that is repeated.
std::string synopsis(const Command& c);
// "Usage: pkdtool NAME SYNOPSIS", the description and the options (-h, --help among them).
std::string command_help(const Command& c);
// pkdtool --help: every command with its synopsis and summary.
std::string main_help();

// A command's arguments taken apart by its options.
struct Parsed {
    std::vector<std::pair<std::string, std::string>> options;  // name and value, in order
    std::vector<std::string> operands;

    bool has(std::string_view name) const;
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

// parse_arguments, then each value given stored by its row into fields (the command's options
// struct, the one its rows are made for), in the order given; the first value a row refuses
// is a usage error. The operands into operands.
std::optional<int> parse_into(std::string_view command, const Args& args, void* fields,
                              const void* fields_type, std::vector<std::string>& operands);
template <class T>
std::optional<int> parse_options(std::string_view command, const Args& args, T& fields,
                                 std::vector<std::string>& operands) {
    return parse_into(command, args, &fields, &fields_of<T>, operands);
}

}  // namespace pkdtool
