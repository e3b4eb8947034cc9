// A command's output file (ReplacedFile.h) opened and put in place, each failure said as
// "pkdtool: FILE: why", for the commands that write one as they make it.
#pragma once

#include <string>

#include "tools/pkdtool/io/OutputBuffer.h"
#include "tools/pkdtool/io/ReplacedFile.h"

namespace pkdtool {

// file opened for path; false with the message out.
bool open_output(const std::string& path, Output& file);
// out written and its file put in place as path; false with the message out (the file of
// the name is then as it was).
bool commit_output(const std::string& path, OutputBuffer& out);

}  // namespace pkdtool
