// A plot panel as the figure draws it: its title and axis labels, its ranges as given, and
// its curves (measured and model series as unbroken pieces of points, with their flagged
// points and legend texts). Svg.h draws panels; PanelGeometry.h lays one out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pkdtool {

struct XY {
    double x, y;
};

// A flagged measured point; its tooltip reads "flag FLAG: MINUTES min, VALUE" with the value
// in the shortest form that reads back as the same 4-byte real.
struct FlagMark {
    XY at;
    std::string flag;  // trimmed
    int minutes;
    float value;
};

struct Curve {
    std::string key;        // series letter or model number
    std::string tip;        // the legend entry's tooltip: the plot file's key and label
    std::string legend;     // the legend's words: "Side 1 (measured)", "BASE, side 2"
    std::string alias;      // a model series' species under another name than its block's
    std::string not_drawn;  // why the series is not drawn; empty when it is
    bool measured = true;   // measured: solid line with a dot at each point (when they are
                            // not too close); model: dashed
    // Measured: its side's colour, 0 or 1 (MEASURED_COLOURS); model: its model's colour
    // (MODEL_COLOURS, taken modulo their number).
    int colour = 0;
    int dash = 0;  // dash pattern of a model line (DASHES, taken modulo their number)
    std::vector<std::vector<XY>> pieces;  // unbroken runs of points
    std::vector<FlagMark> flags;          // marked (on the line or in a gap of it)
    std::vector<std::string> left_out;    // flags of points left out, each code once
};

struct Panel {
    std::string species, title, xlabel, ylabel;
    // The unit the values are drawn in, and the factor they were multiplied by from the
    // run's unit (1000 for ppm drawn as ppb).
    std::string unit;
    double scale = 1;
    // Of a concentration, the axis takes in 0; another axis fits the values with a margin.
    bool concentration = true;
    // The x range as given; the side not given comes from the data.
    std::optional<double> xmin, xmax;
    // The least decimals of the tick labels; from the tick step when not given.
    std::optional<int> xdig, ydig;
    std::vector<Curve> curves;
    double width = 440;  // of its column of the grid (PANEL_W unless the page asks another)
    // The meaning of a flag code, for the legend's flag line and the markers' tooltips.
    std::map<std::string, std::string> flag_meanings;
    // Whether the legend has its line of the model series that are not drawn.
    bool notes = true;
};

}  // namespace pkdtool
