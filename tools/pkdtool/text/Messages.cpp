/*
 * Both functions end in one line on std::cerr, warn by putting the line number before its text.
 */
#include "tools/pkdtool/text/Messages.h"

#include <iostream>

namespace pkdtool {

void message(const std::string& file, const std::string& text) {
    std::cerr << "pkdtool: " << file << ": " << text << "\n";
}

void warn(const std::string& file, int line, const std::string& text) {
    message(file, "line " + std::to_string(line) + ": " + text);
}

}  // namespace pkdtool
