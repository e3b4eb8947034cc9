// The layout of one panel of a picture: where its plot area lies on the page, the ranges
// its frame shows, and the ticks and tick labels of its two axes.
//
// The y range of a concentration takes in 0 when every value is positive, and keeps 0 on
// the frame when no value lies below it by more than 1 % of the range (a small noise below
// zero adds no tick step); a range of one value is padded so that its series lies inside
// the frame. The y range of another quantity (a temperature) is its values' with a margin
// of 5 % on each side. The y frame ends at ticks.
//
// Tick labels have at least the decimals the plot file asks for (#XDIG, #YDIG), and more
// where two ticks would share a label. Where that would take more than 6 decimals, or a
// tick passes 10^6, the labels are scaled by a common power of ten, which the axis label
// names: "Concentration (ppm) × 10⁻⁵".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkdtool/figure/Panel.h"

namespace pkdtool {

// Page and panel measures in pixels.
inline constexpr int PANEL_W = 440;  // a column of the grid
inline constexpr int MIN_LEFT = 70;  // from the panel's left to its plot area, at least
inline constexpr int RIGHT = 16;     // room for the last x tick label
inline constexpr int TOP = 34;       // the title
inline constexpr int PLOT_H = 200;
inline constexpr int BELOW = 52;     // x tick labels and the x label, before the legend
inline constexpr int TICK_GAP = 8;   // from the frame to a y tick label's end
inline constexpr int YLABEL_X = 16;  // the rotated y label's base line, from the panel's left

// The narrowest column a page of a width asked for is cut into (its columns are as wide as
// the width makes them, PANEL_W without one).
inline constexpr int MIN_PANEL_W = 280;

struct Range {
    double lo, hi;
};

struct Axis {
    Range range;  // of the frame
    double step = 1;
    std::vector<double> ticks;
    std::vector<std::string> labels;  // one per tick, distinct
    int power = 0;                    // the labels show tick / 10^power
    double widest = 0;                // the widest label, in pixels at 12 px
};

// label with the power of ten of the axis: "Concentration (ppm) × 10⁻⁵"; label as it is
// when power is 0.
std::string axis_title(std::string_view label, int power);

// The tick labels of ticks (step apart) with at least least decimals, into axis.
void label_ticks(Axis& axis, std::optional<int> least);

struct PanelGeometry {
    double left, top, width;  // of the plot area; its height is PLOT_H
    Axis x, y;
    double px(double v) const {
        return left + (v - x.range.lo) / (x.range.hi - x.range.lo) * width;
    }
    double py(double v) const {
        return top + PLOT_H - (v - y.range.lo) / (y.range.hi - y.range.lo) * PLOT_H;
    }
};

// The layout of p in the column whose top left corner is (x0, y0).
PanelGeometry panel_geometry(const Panel& p, double x0, double y0);

bool any_point(const Panel& p);

// The round step (1, 2 or 5 times a power of ten) that divides [lo, hi] into at most
// max_intervals intervals.
double tick_step(double lo, double hi, int max_intervals);

}  // namespace pkdtool
