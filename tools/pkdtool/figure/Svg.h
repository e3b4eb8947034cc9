// Plot panels drawn as one self-contained SVG picture: panels on a grid in their order,
// each with its title, a frame with ticks at round steps (1, 2 or 5 times a power of ten),
// axis labels, the series as lines broken at their gaps, flagged points as diamonds with
// the flag in a tooltip, and a legend below that fits its column. The same panels always
// give the same bytes. Every text of a panel is UTF-8 (a byte that is no part of a whole
// UTF-8 sequence, and a control character XML cannot hold, is drawn as U+FFFD).
//
// Each panel's group carries its place on the page (its column of the grid):
//   <g class="panel" data-species="NAME" data-area="LEFT TOP WIDTH HEIGHT">
// and each legend line of text is a <text> of class "legend"; a series' entry is the group
// <g class="entry" data-key="KEY"> with the plot file's key and label as its <title>.
//
// Each panel's frame carries its ranges and its place on the page, so that a reader of the
// picture can map a drawn point back to minutes and value:
//   <g class="frame" data-x="XMIN XMAX" data-y="YMIN YMAX" data-box="LEFT TOP WIDTH HEIGHT"
//      data-unit="UNIT" data-scale="FACTOR">
// (the values drawn are the run's times FACTOR, in UNIT)
// and each drawn series is <path class="line" data-key="KEY" d="M x y L x y ... M ..."/>,
// one subpath per unbroken piece, with absolute page coordinates to a tenth of a pixel; its
// flagged points are the diamonds of <g class="flag" data-key="KEY">, each path starting at
// the corner 6 pixels above its point.
#pragma once

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkdtool/figure/Panel.h"
#include "tools/pkdtool/io/OutputBuffer.h"

namespace pkdtool {

// The colour-blind-safe palette (Okabe and Ito) without its yellow: black and a grey for the
// measured series of sides 1 and 2, its six colours for the models, one each.
inline constexpr const char* MEASURED_COLOURS[] = {"#000000", "#8C8C8C"};
inline constexpr const char* MODEL_COLOURS[] = {"#0072B2", "#D55E00", "#009E73",
                                                "#E69F00", "#CC79A7", "#56B4E9"};
// The dashes of model lines: dashes for side 1, dots for side 2, and for a seventh to
// twelfth model (whose colours repeat the first six) dash-dots and dot-dashes.
inline constexpr const char* DASHES[] = {"7 4", "2 3", "9 3 2 3", "2 3 2 3 7 3"};
// The dash of a model line: by its side (1 or 2) and its model's number from 0.
constexpr int model_dash(int side, int model) {
    return (side == 2 ? 1 : 0) + 2 * (model / static_cast<int>(std::size(MODEL_COLOURS)) % 2);
}

// The rows the legend of a panel takes: the panel need hold no points, only its curves'
// keys, legends, reasons and flags.
int legend_rows(const Panel& p);

// The grid of a page and its size: at most columns panels side by side (fewer when there
// are fewer panels), each column_width of the picture's own pixels wide, and the factor
// from those to the CSS pixels of the picture's size (its text of 12 own pixels is then
// 9 points times scale).
struct PageLayout {
    int columns = 3;
    double column_width = 440;
    double scale = 1;
};

// The layout of panels panels at most columns side by side, with text of font_pt points, on
// a page width_px CSS pixels wide (without a width: columns of PANEL_W, the page as wide as
// they make it). As many columns as the width holds at MIN_PANEL_W; nothing, with why,
// when not even one column does.
std::optional<PageLayout> page_layout(std::size_t panels, int columns,
                                      std::optional<double> width_px, double font_pt,
                                      std::string& why);

// The page, made panel by panel into out (a panel's points need not outlive its add): the
// number of legend rows of every panel first, for the grid. Each panel's width is the
// layout's column_width. title is UTF-8.
class PanelWriter;
class SvgPage {
public:
    SvgPage(OutputBuffer& out, std::string_view title, const std::vector<int>& legend_rows,
            const PageLayout& layout = {});
    ~SvgPage();
    SvgPage(const SvgPage&) = delete;
    SvgPage& operator=(const SvgPage&) = delete;
    void add(const Panel& p);  // in grid order, as many as legend_rows has
    void finish();             // the end of the page
    // Where the picture may be cut into pages without cutting a panel, in CSS pixels from
    // its top: 0, the top of each row of panels after the first, and the picture's height.
    std::vector<double> cuts() const;

private:
    OutputBuffer& out_;
    int cols_;
    PageLayout layout_;
    std::vector<int> row_h_;
    int next_ = 0, y_ = 0;
    std::unique_ptr<PanelWriter> writer_;
};

}  // namespace pkdtool
