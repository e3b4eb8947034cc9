#include "tools/pkdtool/Cli.h"

#include <iostream>

namespace pkdtool {

void message(const std::string& file, const std::string& text) {
    std::cerr << "pkdtool: " << file << ": " << text << "\n";
}

int usage_error(const std::string& command, const std::string& text) {
    std::cerr << "pkdtool: " << text << "\n"
              << "Try 'pkdtool " << (command.empty() ? "" : command + " ") << "--help'.\n";
    return EXIT_USAGE;
}

bool wants_help(const Args& args, const char* help) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::cout << help;
            return true;
        }
    return false;
}

bool framing_of(const std::string& name, pelk::Framing& f) {
    if (name == "marked")
        f = pelk::Framing::Marked;
    else if (name == "counted")
        f = pelk::Framing::Counted;
    else
        return false;
    return true;
}

}  // namespace pkdtool
