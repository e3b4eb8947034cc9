// explain: runs the program's phases on a site directory as vaduvav would, with the same
// configuration, reader, species list and selection code, and says what each phase decided
// and why. It creates and writes no file: a missing MODELING.PRM (which vaduvav creates
// empty) is not opened, the reader's comment copies go to the device NUL, and the plot
// file is only named.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "PELKSUBS/RDPKD.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "tools/pkdtool/Capture.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/Common.h"

namespace pkdtool {
namespace {

namespace fs = std::filesystem;

template <std::size_t N>
std::string trimmed(const recio::Text<N>& t) {
    return std::string(t.trim());
}

// The configuration file as the open finds it.
bool configuration_exists() {
    std::error_code ec;
    return fs::exists(fs::symlink_status(recio::opened_path("MODELING.PRM"), ec));
}

// Why a plot file of this name cannot be written, or empty: it is written under a temporary
// name in its directory and renamed over the name, which needs a directory it may create
// files in and no directory of the name.
std::string cannot_create(const std::string& given) {
    const std::string name = recio::opened_path(given);
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a directory";
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

// Opening the run as vaduvav opens it, with the comment copies going nowhere.
class Explainer {
public:
    Explainer() : p_(std::make_unique<spl::Program>()) {}

    int run() {
        recio::Routine here("VADUVAV");
        spl::Program& p = *p_;
        if (!phase([&] { spl::command_line(p.cmd); })) return code_;
        say_command_line();
        // vaduvav creates MODELING.PRM when it is missing, its scratch file of comment copies
        // and its plot file in this directory: where it may not create files, explain runs
        // those opens as vaduvav does, which then fail the same way and create nothing.
        const bool writable = ::access(".", W_OK | X_OK) == 0;
        if (configuration_exists() || !writable) {
            if (!phase([&] { spl::site_configuration(p.cmd, p.set); })) {
                std::cout << "configuration: MODELING.PRM\n";
                return end_early();
            }
            std::cout << "configuration: MODELING.PRM";
        } else {
            p.set.PLTFIL = "PLTNAMES.LIS";
            p.set.PKDDIR = "";
            p.set.LPKDIR = 0;
            std::cout << "configuration: MODELING.PRM does not exist (vaduvav creates it empty)";
        }
        std::cout << ": species list " << trimmed(p.set.PLTFIL) << ", run data prefix "
                  << (p.set.LPKDIR > 0 ? "'" + std::string(p.set.PKDDIR.first(p.set.LPKDIR)) + "'"
                                       : std::string("none"))
                  << "\n";
        const recio::OpenSpec comments =
            writable ? recio::OpenSpec{.file = "NUL"} : recio::OpenSpec{.status = "SCRATCH"};
        const bool opened = phase([&] { spl::open_run(p.cmd, p.set, p.run, comments); });
        std::cout << "run data file: " << trimmed(p.cmd.LINE);
        if (!opened) {
            std::cout << "\n";
            return end_early();
        }
        const auto& h = p.run.RUNHDR;
        std::cout << ": " << h.NSIDE << (h.NSIDE == 1 ? " side, " : " sides, ") << h.NCHAN
                  << " channels, " << h.NTSET << " time sets, start " << clock_text(h.CLKA) << "\n";
        show();
        if (!phase([&] { spl::species_list(p.set, p.sel); })) {
            std::cout << "species list: " << trimmed(p.set.PLTFIL) << "\n";
            return end_early();
        }
        std::cout << "species list: " << trimmed(p.set.PLTFIL) << ", " << p.sel.NNAMES
                  << " species\n";
        show();
        const int16_t iside = p.cmd.ISIDE;
        const bool selected = phase([&] { spl::select_channels(p.cmd, p.run, p.sel); });
        explain_selection(iside);
        if (!selected) return end_early();
        show();
        std::string plot = std::string(p.cmd.RUNID.first(p.cmd.LRUNID)) + ".SPL";
        // The plot file's open takes the name as the program builds it; a name it refuses
        // ends the program with the failure report before any line is written.
        std::string why;
        if (const int16_t st = recio::name_status(plot, true); st != recio::OK)
            why = recio::status_message(st);
        else
            why = cannot_create(plot);
        if (!why.empty()) {
            std::cout << "plot file: " << plot << " cannot be created (" << why
                      << "): vaduvav ends with the failure report\n";
            std::cout << "vaduvav ends here with status 4\n";
            return 4;
        }
        if (p.cmd.ISIDE == 0 && p.cmd.NMODEL > 4)
            std::cout << "  console: Only first 4 models will be in output file.\n";
        int blocks = 0;
        for (int k = 1; k <= p.sel.NNAMES; ++k) blocks += p.sel.ICHSEL(k, 1) || p.sel.ICHSEL(k, 2);
        std::cout << "plot file: vaduvav writes " << plot << " with " << blocks
                  << (blocks == 1 ? " species block" : " species blocks") << "\n";
        std::cout << "vaduvav ends with status 0\n";
        return EXIT_OK;
    }

private:
    // Runs one phase; false when it ended the program (code_ then holds the status).
    template <class F>
    bool phase(F&& fn) {
        try {
            fn();
            return true;
        } catch (const recio::ProgramEnd& e) {
            code_ = e.code;
            return false;
        }
    }

    void show() {
        for (const std::string& l : cap_.take_out()) std::cout << "  console: " << l << "\n";
        for (const std::string& l : cap_.take_err()) std::cout << "  standard error: " << l << "\n";
    }

    int end_early() {
        show();
        std::cout << "vaduvav ends here with status " << code_ << "\n";
        return code_;
    }

    void say_command_line() {
        const spl::CommandLine& c = p_->cmd;
        std::cout << "command line: run " << std::string(c.RUNID.first(c.LRUNID)) << ", ";
        if (c.ISIDE == 0)
            std::cout << "no side letter (both sides)";
        else
            std::cout << "side letter " << c.RUNID(c.LRUNID) << " (side " << c.ISIDE << ")";
        std::cout << ", models:";
        for (int i = 1; i <= c.NMODEL; ++i) std::cout << " " << trimmed(c.MODNAM(i));
        if (c.NMODEL == 0) std::cout << " none";
        std::cout << "\n";
    }

    // Per species and side: the candidates, the choice, the usable points and whether the
    // channel is plotted, from the selection's own parts; the verdict is the selection's.
    void explain_selection(int16_t iside) {
        const spl::Program& p = *p_;
        const pelk::RunRecord& r = p.run;
        const bool two = r.RUNHDR.NSIDE > 1;
        const spl::SideRange sides = spl::selected_sides(r.RUNHDR.NSIDE, iside);
        // The selection's console lines are its tie messages, side by side in species order.
        std::vector<std::string> ties = cap_.take_out();
        std::size_t next_tie = 0;
        // By species number, 1-based like the selection's tables.
        std::vector<std::vector<std::string>> lines(static_cast<std::size_t>(p.sel.NNAMES) + 1);
        for (int16_t s = sides.first; s <= sides.last; ++s) {
            for (int k = 1; k <= p.sel.NNAMES; ++k) {
                const recio::Text<8>& name = p.sel.SPNAME(k);
                std::string l = two ? "side " + std::to_string(s) + ": " : "";
                const spl::Choice ch = spl::choose_channel(r, name, s);
                std::string cands;
                for (int i = 0; i < ch.NCAND; ++i) {
                    const int16_t c = ch.CAND[i];
                    cands += (i == 0 ? "" : ", ") + std::to_string(c) + " (priority " +
                             std::to_string(r.CHANTAB.CHPRI(c)) + ")";
                }
                if (ch.B == 0) {
                    l += "no channel named " + trimmed(name) + (two ? " on this side" : "");
                } else {
                    l += "candidates " + cands + "; best " + std::to_string(ch.B);
                    if (ch.ambiguous) {
                        l += "; tie with channel " + std::to_string(ch.R) + " at priority " +
                             std::to_string(ch.PB) + ": left out";
                        if (next_tie < ties.size()) l += " (console: " + ties[next_tie++] + ")";
                    } else {
                        if (ch.R != 0 && ch.PR == ch.PB)
                            l += "; tie with channel " + std::to_string(ch.R) + " at priority " +
                                 std::to_string(ch.PB) + ": the first stays best, no message";
                        l += "; " + plotworthiness(r, ch.B);
                    }
                }
                l += p.sel.ICHSEL(k, s) != 0 ? "; plotted" : "; not plotted";
                lines[static_cast<std::size_t>(k)].push_back(l);
            }
        }
        for (; next_tie < ties.size(); ++next_tie)
            std::cout << "  console: " << ties[next_tie] << "\n";
        for (int k = 1; k <= p.sel.NNAMES; ++k) {
            std::cout << "species " << trimmed(p.sel.SPNAME(k));
            if (!(p.sel.SPLABEL(k) == p.sel.SPNAME(k)))
                std::cout << " (second name " << trimmed(p.sel.SPLABEL(k)) << ")";
            std::cout << "\n";
            for (const std::string& l : lines[static_cast<std::size_t>(k)])
                std::cout << "  " << l << "\n";
            const bool block = p.sel.ICHSEL(k, 1) != 0 || p.sel.ICHSEL(k, 2) != 0;
            std::cout << "  block in the plot file: " << (block ? "yes" : "no") << "\n";
        }
    }

    static std::string plotworthiness(const pelk::RunRecord& r, int16_t b) {
        const int16_t t = r.CHANTAB.CHTSET(b);
        if (t == 0) return "no time set: not plotworthy";
        if (t < 0 || t > pelk::MAXT)
            return "time set " + std::to_string(t) + " does not exist: not plotworthy";
        if (r.TSETTAB.TSNPT(t) <= 0)
            return "time set " + std::to_string(t) + " has no times: not plotworthy";
        const int n = spl::usable_points(r, b);
        return std::to_string(n) + (n == 1 ? " usable point: " : " usable points: ") +
               (spl::plotworthy(r, b) ? "plotworthy" : "not plotworthy (2 needed)");
    }

    std::unique_ptr<spl::Program> p_;
    Capture cap_;
    int code_ = 0;
};

const char* const kHelp =
    "Usage: pkdtool explain RUNID [MODELS...]\n"
    "Run in a site directory like vaduvav: read the configuration, the run and the species\n"
    "list exactly as vaduvav would, without creating or writing any file, and show for each\n"
    "species and wanted side the candidate channels with their priorities, the best one, a\n"
    "tie and its consequence, the usable-point count and the plotworthiness verdict, and\n"
    "whether the species gets a block in the plot file. Where vaduvav would end early,\n"
    "explain shows its message and exits with its status.\n";

}  // namespace

int cmd_explain(const Args& args) {
    if (wants_help(args, kHelp)) return EXIT_OK;
    if (args.empty()) return usage_error("explain", "explain: no run identifier given");
    std::vector<const char*> argv{"vaduvav"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    recio::set_command_line(static_cast<int>(argv.size()), argv.data());
    Explainer e;
    return e.run();
}

}  // namespace pkdtool
