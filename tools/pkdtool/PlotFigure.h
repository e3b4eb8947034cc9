// The figure of a plot file as plot draws it, for plot and for the commands that show it
// (the report): its options, and the SVG picture drawn into a text.
#pragma once

#include <string>
#include <vector>

#include "tools/pkdtool/ModelResults.h"
#include "tools/pkdtool/OutputBuffer.h"
#include "tools/pkdtool/SplReader.h"
#include "tools/pkdtool/TextEncoding.h"

namespace pkdtool {

// What becomes of a flagged point: marked on the line, marked in a gap of the line, or left
// out of the line and the range.
enum class FlagMode { Mark, Gap, Omit };

struct PlotOptions {
    std::string file, out, run;
    std::vector<CalcFile> calc;
    std::string calc_dir;
    std::vector<std::string> species;
    CodePage encoding = CodePage::Cp437;
    FlagMode flags = FlagMode::Mark;
    int columns = 3;
};

// The SVG picture of the plot file o.file, read as spl, into out; name is the file's name
// for the heading of a figure without a run. False when an input is bad or the picture would
// hold more points than plot draws (the messages are out; out may hold a part).
bool draw_plot(const PlotOptions& o, const SplFile& spl, const std::string& name,
               OutputBuffer& out);

}  // namespace pkdtool
