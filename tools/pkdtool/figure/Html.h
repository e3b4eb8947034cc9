// The pieces of a self-contained HTML page: text and attribute values escaped, numbers
// shown short, and charts of marks drawn as inline SVG (no script, no font or file of
// their own, nothing fetched).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkdtool/io/OutputBuffer.h"

namespace pkdtool {

// Text as HTML holds it in an element or in a quoted attribute value: & < > " ' escaped.
void html_text(OutputBuffer& out, std::string_view text);
std::string html_escaped(std::string_view text);

// A number to 4 significant digits ("-16.67", "0.0001235", "1.235e+06"); empty for none.
std::string short_number(double v);

// The colour of the k-th model (0 the first), as plot gives the k-th model of a figure.
const char* model_colour(std::size_t k);

struct ChartMark {
    double x = 0, y = 0;
    std::size_t colour = 0;  // a model's index (model_colour)
    std::string tip;         // the mark's tooltip, UTF-8
};

// A line of reference: y = level (a horizontal line), or y = slope · x for a scatter.
struct ChartLine {
    double value = 0;
    bool slope = false;
    bool dashed = false;
    std::string label;
};

// A chart of marks. With names, x is the index of a name (the names along the axis at 0,
// 1, ...); without, x is a number. A square chart shows the same range on both axes, from
// 0 when no value is below it.
struct Chart {
    std::string id;  // unique in the page: its clip path is named after it
    std::string title, xlabel, ylabel;
    std::vector<std::string> names;
    std::vector<ChartMark> marks;
    std::vector<std::string> legend;  // the models, by colour index
    std::vector<ChartLine> lines;
    bool square = false;
};

// The chart as an <svg> element with its width and height, into out.
void svg_chart(OutputBuffer& out, const Chart& c);

}  // namespace pkdtool
