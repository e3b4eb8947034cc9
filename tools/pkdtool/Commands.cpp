#include "tools/pkdtool/Commands.h"

namespace pkdtool {

namespace {

// The command table: each command's name, its function and its declaration (in its file in
// commands/), in the order the help lists them.
const Command COMMANDS[] = {
    {"dump", cmd_dump, &DUMP},       {"explain", cmd_explain, &EXPLAIN},
    {"check", cmd_check, &CHECK},    {"convert", cmd_convert, &CONVERT},
    {"make", cmd_make, &MAKE},       {"plot", cmd_plot, &PLOT},
    {"export", cmd_export, &EXPORT}, {"compare", cmd_compare, &COMPARE},
    {"report", cmd_report, &REPORT},
};

}  // namespace

std::span<const Command> commands() {
    return COMMANDS;
}

const Command* find_command(std::string_view name) {
    for (const Command& c : COMMANDS)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace pkdtool
