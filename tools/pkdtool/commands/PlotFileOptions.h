// The option rows of the commands that read a plot file's data side (plot, compare, report):
// the run instead of the one the plot file names, and the model results of its sources and
// the blocks taken. T has the fields run, calc, calc_dir and species.
#pragma once

#include <array>

#include "tools/pkdtool/Options.h"
#include "tools/pkdtool/plotfile/ModelResults.h"

namespace pkdtool {

template <class T>
constexpr Option run_row() {
    return text<&T::run>("run", 0, "FILE.PKD", "the run, instead of the one '%D1 PELK RUN' names");
}

template <class T>
constexpr std::array<Option, 3> model_results_rows(const char* calc_help,
                                                   const char* species_help) {
    return {
        taken<&T::calc, add_calc>("calc", "SOURCE=FILE.csv", calc_help, true),
        text<&T::calc_dir>("calc-dir", 0, "DIR",
                           "the results of each other source as DIR/SOURCE.csv (';' as '_')"),
        list<&T::species>("species", "NAME", species_help),
    };
}

}  // namespace pkdtool
