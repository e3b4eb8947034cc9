/*
 * Opens an output and later commits what was buffered for it; either step, when it fails, prints
 * path and reason and returns false.
 */
#include "tools/pkdtool/commands/CommandOutput.h"

#include "tools/pkdtool/text/Messages.h"

namespace pkdtool {

bool open_output(const std::string& path, Output& file) {
    std::string err;
    if (file.open(path, err)) return true;
    message(path, err);
    return false;
}

bool commit_output(const std::string& path, OutputBuffer& out) {
    std::string err;
    if (out.commit(err)) return true;
    message(path, err);
    return false;
}

}  // namespace pkdtool
