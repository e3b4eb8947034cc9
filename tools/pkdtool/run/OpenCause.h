// Why the run data file did not open, where vaduvav has one message ("File = NAME does not
// exist.") for several causes: the name is longer than an open takes, it names a directory,
// the file's first byte is no signature, the file cannot be read, or there is no such file,
// after the names the open tries (backslashes as slashes, then one regular file of another
// letter case in the same directory).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pkdtool {

struct OpenCause {
    // too_long, directory, empty, bad_signature, unreadable, not_found
    const char* kind = "";
    std::string text;                // the sentence that names the cause
    int length = 0;                  // too_long: the name's length
    std::optional<int> byte;         // bad_signature: the first byte
    std::vector<std::string> tried;  // not_found: the names the open looked for
};

// The cause for the name as vaduvav built it (prefix, run identifier, ".PKD"); prefix is the
// PKD= value of the configuration (none: no prefix).
OpenCause open_cause(const std::string& built, const std::optional<std::string>& prefix);

}  // namespace pkdtool
