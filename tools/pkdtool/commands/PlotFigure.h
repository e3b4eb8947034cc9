// The figure of a plot file as plot draws it, for plot and for the commands that show it
// (the report): its options, and the SVG picture drawn into a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/figure/FigureSize.h"
#include "tools/pkdtool/figure/Render.h"
#include "tools/pkdtool/io/OutputBuffer.h"
#include "tools/pkdtool/plotfile/LoadedPlot.h"
#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/site/SiteFile.h"
#include "tools/pkdtool/text/TextEncoding.h"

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
    bool notes = true;            // the legend line of the model series not drawn
    std::optional<double> width;  // of the page, in CSS pixels
    double font_pt = DEFAULT_FONT_PT;
    std::optional<Paper> paper;  // the sheets of a PDF
    SiteFile site;
    // A figure made smaller: the model lines drawn through only the points they need to pass
    // within this many pixels of each of their points (0: every point). Measured series keep
    // every point.
    double model_tolerance = 0;
    // As given; the site file's [figure] stands for those not given.
    std::optional<FigureForm> format;
    std::optional<int> dpi, columns_given;
    std::optional<double> font_pt_given;
    bool notes_given = false, quiet = false;
    std::string site_file;  // empty: pkdtool.toml, when there is one
};

// The run a file name stands for: its name without the directory and the extension.
std::string_view run_of_file(std::string_view path);

// The first of the run's header texts that says more than its identifier id (its bytes,
// trimmed); empty for none. A figure's heading is "ID: TEXT".
std::string_view run_header_text(const pelk::RunRecord& run, std::string_view id);

// The SVG picture of the plot file o.file, loaded as f (its results and run loaded by the
// first command that asks), into out; name is the file's name for the heading of a figure
// without a run. False when an input is bad or the picture would hold more points than plot
// draws (the messages are out; out may hold a part).
bool draw_plot(const PlotOptions& o, LoadedPlotFile& f, const std::string& name, OutputBuffer& out);

}  // namespace pkdtool
