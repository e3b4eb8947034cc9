#include "tools/pkdtool/plotfile/ModelFates.h"

#include "tools/pkdtool/plotfile/ModelResults.h"
#include "util/PARSE0.h"

namespace pkdtool {

std::vector<ModelFate> model_fates(const spl::CommandLine& cmd, int kept,
                                   const std::vector<std::string>& beyond_eight) {
    std::vector<ModelFate> out;
    const std::string run(cmd.RUNID.first(cmd.LRUNID));
    // With both sides the sources name the run with the side letter, side 1's letter being A
    // when the third character of the identifier is C, else R.
    const bool both = cmd.ISIDE == 0;
    const std::string side1 = run + (cmd.RUNID(3) == 'C' ? "A" : "R");
    for (int i = 1; i <= cmd.NMODEL; ++i) {
        ModelFate f;
        f.name = std::string(cmd.MODNAM(i).trim());
        if (i > kept) {
            f.dropped = "more_than_4_per_side";
        } else if (both) {
            f.sources.push_back({i, 1, side1 + ";" + f.name});
            f.sources.push_back({kept + i, 2, run + "B;" + f.name});
        } else {
            f.sources.push_back({i, 0, run + ";" + f.name});
        }
        out.push_back(std::move(f));
    }
    for (const std::string& extra : beyond_eight) out.push_back({extra, {}, "more_than_8"});
    return out;
}

std::vector<std::string> model_notes(const std::vector<ModelFate>& fates,
                                     const spl::CommandLine& cmd) {
    std::vector<std::string> notes;
    std::string calc;
    std::vector<std::string> files;
    for (const ModelFate& f : fates) {
        std::string l = "model " + f.name + ": ";
        if (f.dropped && std::string_view(f.dropped) == "more_than_8")
            l += "dropped: vaduvav reads at most 8 models";
        else if (f.dropped)
            l += "dropped: with both sides only the first " +
                 std::to_string(spl::MAXMOD_BOTH_SIDES) + " models reach the plot file";
        for (std::size_t i = 0; i < f.sources.size(); ++i) {
            const ModelSource& s = f.sources[i];
            l += (i == 0 ? "source " : ", source ") + std::to_string(s.number) + " " + s.source +
                 (s.side ? " (side " + std::to_string(s.side) + ")" : "");
            calc += (calc.empty() ? "--calc '" : " --calc '") + s.source + "=FILE.csv'";
            files.push_back(results_file("DIR", s.source));
        }
        notes.push_back(l);
    }
    if (cmd.ISIDE == 0 && !calc.empty()) {
        const std::string run(cmd.RUNID.first(cmd.LRUNID));
        notes.push_back(cmd.RUNID(3) == 'C'
                            ? "side 1's sources end in A: the third character of " + run +
                                  " is C (an identifier in the old form, without it, gets R)"
                            : "side 1's sources end in R: the third character of " + run +
                                  " is not C, the old form of run identifiers (the current "
                                  "form, with C, gets A)");
    }
    if (!calc.empty()) {
        // Each source its own --calc; or one directory holding a file per source.
        std::string dir = "--calc-dir DIR with ";
        for (std::size_t i = 0; i < files.size(); ++i) dir += (i == 0 ? "" : ", ") + files[i];
        notes.push_back("plot and compare take their results as " + calc + "; or as " + dir);
    }
    return notes;
}

std::vector<std::string> fields_beyond_nine(const spl::CommandLine& cmd) {
    std::vector<std::string> out;
    if (cmd.NMODEL < spl::MAXMOD) return out;
    // The same scan as the command line's, with room for more fields; the model list ends at
    // a field that is empty or begins with a blank, as the eight do.
    int16_t n = 80;
    util::PARSE0(n, cmd.LINE.view(), 26);
    for (int16_t k = 10; k <= 26; ++k) {
        recio::Text<8> name;
        int16_t len = 0;
        util::PARSE1(cmd.LINE.view(), len, name, k);
        if (name(1) == ' ') break;
        out.push_back(std::string(name.trim()));
    }
    return out;
}

}  // namespace pkdtool
