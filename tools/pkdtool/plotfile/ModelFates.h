// Which models reach the plot file under which source names, for explain: the models as the
// command line names them, those dropped and why, and the fields vaduvav never reads.
#pragma once

#include <string>
#include <vector>

#include "spl/Driver.h"

namespace pkdtool {

struct ModelSource {
    int number = 0;      // the model source line's number
    int side = 0;        // 0: one side
    std::string source;  // as written after CALC: "ABC123A;MODA"
};
struct ModelFate {
    std::string name;
    std::vector<ModelSource> sources;  // none: dropped
    // more_than_4_per_side (both sides), more_than_8 (never read); null: it reaches the file
    const char* dropped = nullptr;
};
// The models as the plot file gets them, from the command line as the selection left it, the
// number of them the plot file keeps (spl::models_kept) and the model names given after the
// eighth.
std::vector<ModelFate> model_fates(const spl::CommandLine& cmd, int kept,
                                   const std::vector<std::string>& beyond_eight);
std::vector<std::string> model_notes(const std::vector<ModelFate>& fates,
                                     const spl::CommandLine& cmd);

// The fields the command line holds after the ninth (model names vaduvav never reads).
std::vector<std::string> fields_beyond_nine(const spl::CommandLine& cmd);

}  // namespace pkdtool
