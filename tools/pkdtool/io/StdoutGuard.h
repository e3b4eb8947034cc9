// pkdtool's standard output: every write to it is checked, so that what pkdtool could not say
// is not taken for success.
#pragma once

#include <string>

namespace pkdtool {

// Standard output through a buffer that remembers the first failed write, with SIGPIPE and
// SIGXFSZ ignored, so that a closed pipe, a full disk or a file size limit is a failed write
// that is seen and reported.
void install_stdout();
// Flushes standard output; false when any write to it failed, with error set the first time
// this is found (later calls leave it empty: the failure has been reported).
bool finish_stdout(std::string& error);

// True while no write to standard output has failed.
bool stdout_good();

}  // namespace pkdtool
