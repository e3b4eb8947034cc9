// The option rows plot and compare share on a plot file's data side: the run instead of the
// one the plot file names, the model results of its sources, the blocks taken. T has the
// fields run, calc, calc_dir and species.
#pragma once

#include <array>

#include "tools/pkdtool/ModelResults.h"
#include "tools/pkdtool/Options.h"

namespace pkdtool {

template <class T>
constexpr std::array<Option, 4> plot_file_rows(const char* calc_help, const char* species_help) {
    return {
        text<&T::run>("run", 0, "FILE.PKD", "the run, instead of the one '%D1 PELK RUN' names"),
        taken<&T::calc, add_calc>("calc", "SOURCE=FILE.csv", calc_help, true),
        text<&T::calc_dir>("calc-dir", 0, "DIR",
                           "the results of each other source as DIR/SOURCE.csv (';' as '_')"),
        list<&T::species>("species", "NAME", species_help),
    };
}

}  // namespace pkdtool
