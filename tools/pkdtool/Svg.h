// Plot panels drawn as one self-contained SVG picture: panels on a grid in their order,
// each with its title, a frame with ticks at round steps (1, 2 or 5 times a power of ten),
// axis labels, the series as lines broken at their gaps, flagged points as diamonds with
// the flag in a tooltip, and a legend below. The same panels always give the same bytes.
//
// Each panel's frame carries its ranges and its place on the page, so that a reader of the
// picture can map a drawn point back to minutes and value:
//   <g class="frame" data-x="XMIN XMAX" data-y="YMIN YMAX" data-box="LEFT TOP WIDTH HEIGHT">
// and each drawn series is <path class="line" data-key="KEY" d="M x y L x y ... M ..."/>,
// one subpath per unbroken piece, with absolute page coordinates to a tenth of a pixel; its
// flagged points are the diamonds of <g class="flag" data-key="KEY">, each path starting at
// the corner 6 pixels above its point.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkdtool/Csv.h"

namespace pkdtool {

struct XY {
    double x, y;
};

// A flagged measured point; its tooltip reads "flag FLAG: MINUTES min, VALUE" with the value
// in the shortest form that reads back as the same 4-byte real.
struct FlagMark {
    XY at;
    std::string_view flag;  // trimmed; its bytes must last until the panel is added
    int minutes;
    float value;
};

struct Curve {
    std::string key;        // series letter or model number
    std::string legend;     // the text after the key in the legend
    std::string not_drawn;  // why the series is not drawn; empty when it is
    bool measured = true;   // measured: solid line with a dot at each point (when they are
                            // not too close); model: dashed
    int colour = 0;         // index into the palette (taken modulo its size)
    int dash = 0;           // dash pattern of a model line (taken modulo their number)
    std::vector<std::vector<XY>> pieces;  // unbroken runs of points
    std::vector<FlagMark> flags;
};

struct Panel {
    std::string species, title, xlabel, ylabel;
    // The x range as given; the side not given comes from the data.
    std::optional<double> xmin, xmax;
    // Decimals of the tick labels; from the tick step when not given.
    std::optional<int> xdig, ydig;
    std::vector<Curve> curves;
};

// The colour-blind-safe palette (Okabe and Ito), without its yellow.
inline constexpr const char* PALETTE[] = {"#0072B2", "#D55E00", "#009E73", "#E69F00",
                                          "#CC79A7", "#56B4E9", "#000000"};
inline constexpr int PALETTE_SIZE = 7;

// The page, made panel by panel into out (a panel's points need not outlive its add): the
// number of legend rows of every panel first, for the grid.
class PanelWriter;
class SvgPage {
public:
    SvgPage(OutText& out, std::string_view title, const std::vector<int>& legend_rows);
    ~SvgPage();
    SvgPage(const SvgPage&) = delete;
    SvgPage& operator=(const SvgPage&) = delete;
    void add(const Panel& p);  // in grid order, as many as legend_rows has
    void finish();             // the end of the page

private:
    OutText& out_;
    int cols_;
    std::vector<int> row_h_;
    int next_ = 0, y_ = 0;
    std::unique_ptr<PanelWriter> writer_;
};

// The round step (1, 2 or 5 times a power of ten) that divides [lo, hi] into at most
// max_intervals intervals; never below min_step, nor so fine that ticks at the size of lo
// and hi would be no distinct doubles.
double tick_step(double lo, double hi, int max_intervals, double min_step = 0);

}  // namespace pkdtool
