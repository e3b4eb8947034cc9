// pkdtool: inspect, explain, check, convert, make, plot and export run data files.
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Files.h"
#include "vaduvav/Version.h"

namespace {

const char* const kHelp =
    "Usage: pkdtool COMMAND [ARGS...]\n"
    "Inspect, explain, check, convert, make, plot and export run data files (.PKD).\n"
    "\n"
    "Commands:\n"
    "  dump FILE.PKD [--json]            the whole content of a run data file\n"
    "  explain [--json] RUNID [MODELS...]  what vaduvav would plot in this site, and why\n"
    "  check [--quiet] FILE.PKD...       every problem of each file, record by record\n"
    "  convert --to marked|counted IN OUT  the same records in the other framing\n"
    "  make DESCRIPTION OUT [--framing marked|counted]  a file from its JSON description\n"
    "  plot FILE.SPL [-o OUT.svg] [--run FILE.PKD] [--calc SOURCE=FILE.csv] [--species NAME]\n"
    "                                    a plot file drawn as an SVG picture\n"
    "  export FILE.PKD [-o OUT.csv] [--wide]  the run's measured series as CSV\n"
    "  compare FILE.SPL... [--calc-dir DIR] [--calc SOURCE=FILE.csv] [--csv | --json]\n"
    "                                    model against measurement: bias, error, r\n"
    "\n"
    "Options: --help (also after a command), --version.\n"
    "Exit status: 0 success, 1 usage error, 2 bad or unreadable input or a failed write\n"
    "(explain: the status vaduvav would end with). FILE - is standard input or output.\n";

int run(pkdtool::Args args) {
    using namespace pkdtool;
    if (args.empty()) return usage_error("", "no command given");
    const std::string cmd = args.front();
    args.erase(args.begin());
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::cout << kHelp;
        return EXIT_OK;
    }
    if (cmd == "--version") {
        std::cout << "pkdtool " VADUVAV_VERSION "\n";
        return EXIT_OK;
    }
    if (cmd == "dump") return cmd_dump(args);
    if (cmd == "explain") return cmd_explain(args);
    if (cmd == "check") return cmd_check(args);
    if (cmd == "convert") return cmd_convert(args);
    if (cmd == "make") return cmd_make(args);
    if (cmd == "plot") return cmd_plot(args);
    if (cmd == "export") return cmd_export(args);
    if (cmd == "compare") return cmd_compare(args);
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
