// The commands of pkdtool, one file each in commands/: each takes the arguments after its
// name and returns the exit status, and declares beside it its options, operands, summary and
// description. A command is added as its file, its function and declaration here, its row in
// the command table (Commands.cpp) and its test.
#pragma once

#include "tools/pkdtool/Cli.h"

namespace pkdtool {

int cmd_dump(const Args& args);
int cmd_explain(const Args& args);
int cmd_check(const Args& args);
int cmd_convert(const Args& args);
int cmd_make(const Args& args);
int cmd_plot(const Args& args);
int cmd_export(const Args& args);
int cmd_compare(const Args& args);
int cmd_report(const Args& args);

extern const Declaration DUMP, EXPLAIN, CHECK, CONVERT, MAKE, PLOT, EXPORT, COMPARE, REPORT;

}  // namespace pkdtool
