// pkdtool: the command table's commands on run data files and plot files.
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/io/StdoutGuard.h"
#include "vaduvav/Version.h"

namespace {

int run(pkdtool::Args args) {
    using namespace pkdtool;
    if (args.empty()) return usage_error("", "no command given");
    const std::string cmd = args.front();
    args.erase(args.begin());
    std::string option = cmd == "help" ? "help" : "";
    if (cmd.size() > 1 && cmd[0] == '-' && cmd != "--") {
        const std::optional<std::string> o = main_option(cmd);
        if (!o) return EXIT_USAGE;
        option = *o;
    }
    if (option == "help") {
        std::cout << main_help();
        return EXIT_OK;
    }
    if (option == "version") {
        std::cout << "pkdtool " VADUVAV_VERSION "\n";
        return EXIT_OK;
    }
    if (const Command* c = find_command(cmd)) return c->run(args);
    return usage_error("", "unknown command '" + cmd + "'");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pkdtool;
    install_stdout();
    int status = EXIT_INPUT;
    try {
        status = run(Args(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::cerr << "pkdtool: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "pkdtool: " << e.what() << "\n";
    }
    // Everything pkdtool prints goes through this buffer: a full disk or a closed pipe shows
    // at the latest here, and a run that could not say what it found has not succeeded.
    std::string error;
    if (!finish_stdout(error)) {
        if (!error.empty()) message("standard output", error);
        if (status == EXIT_OK) status = EXIT_INPUT;
    }
    return status;
}
