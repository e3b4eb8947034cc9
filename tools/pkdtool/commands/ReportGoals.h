// The goals the report holds the pooled figures against, in per cent: |NMB|, NME and the
// unpaired peak accuracy's size at most these. The site file's [report] table sets them
// (nmb, nme, peak); these are the defaults.
#pragma once

#include <cmath>

namespace pkdtool {

struct ReportGoals {
    double nmb = 15, nme = 35, peak = 20;
};

// Whether a figure meets its goal: its size at most the goal; a figure without a value
// (NaN) meets none.
inline bool within(double figure, double goal) {
    return std::isfinite(figure) && std::fabs(figure) <= goal;
}

}  // namespace pkdtool
