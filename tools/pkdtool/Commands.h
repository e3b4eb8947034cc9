// The commands of pkdtool; each takes the arguments after its name and returns the exit
// status.
#pragma once

#include "tools/pkdtool/Common.h"

namespace pkdtool {

int cmd_dump(const Args& args);
int cmd_explain(const Args& args);
int cmd_check(const Args& args);
int cmd_convert(const Args& args);
int cmd_make(const Args& args);
int cmd_plot(const Args& args);
int cmd_export(const Args& args);
int cmd_compare(const Args& args);

}  // namespace pkdtool
