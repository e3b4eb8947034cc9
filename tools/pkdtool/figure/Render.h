// The forms a figure is written in: SVG as drawn, or PNG and PDF rendered from that SVG by
// librsvg and cairo in this process, a PNG's rows compressed by libpng. librsvg reads the
// picture without its tooltips, its runs of panels on threads of their own while the first
// ones are drawn.
//
// The libraries are loaded when the first PNG or PDF is rendered, not when the program
// starts: they bring some fifty shared libraries with them, whose loading would cost every
// other command (and every SVG) many times its own run. A build without librsvg's headers
// (pkg-config found none, or VADUVAV_RENDER=OFF) and a machine without the libraries both
// answer a PNG or PDF with a message saying why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/pkdtool/figure/FigureSize.h"

namespace pkdtool {

enum class FigureForm { Svg, Png, Pdf };

// "svg", "png", "pdf"; nothing for another word.
std::optional<FigureForm> figure_form_named(std::string_view word);
// The form a file name's extension names (.svg, .png, .pdf in any letter case); nothing
// for another extension or none.
std::optional<FigureForm> figure_form_of(std::string_view path);
// "svg", "png", "pdf".
const char* figure_extension(FigureForm form);

// The resolution of a PNG when none is asked for, in dots per inch.
constexpr int DEFAULT_DPI = 150;

// An SVG picture's size in CSS pixels (96 to the inch) as pixels of a PNG at dpi: each side
// rounded to the nearest pixel, at least one.
int png_side(double css_pixels, int dpi);

// How a PDF is set on pages: without paper, one page of the picture's size; with paper, on
// sheets of it, each holding the picture's part between two of its cuts (in CSS pixels from
// its top: 0, each place a page may begin, its height), as many parts as fit a sheet
// inside its margins; a picture wider than a sheet is made smaller to fit.
struct Pages {
    std::vector<double> cuts;
    std::optional<Paper> paper;
};
// The margin of a sheet, in CSS pixels (10 mm).
inline constexpr double SHEET_MARGIN = 10 / 25.4 * PX_PER_INCH;

// The parts of a picture that go on one sheet each, from one cut to a later one: as many
// cuts as room (the height of a sheet inside its margins, in the picture's pixels) holds,
// and at least the next one.
std::vector<std::pair<double, double>> sheet_parts(const std::vector<double>& cuts, double room);

// Renders the SVG document svg as PNG or PDF into out. A PNG has the picture's size at dpi
// (png_side) and says so (pHYs), drawn on white without alpha; a PDF has pages as pages says
// (72 points to 96 pixels), drawn as vectors, with dpi the resolution of anything cairo has
// to draw as an image. False with error set when it cannot be rendered (no renderer, a
// picture too large).
bool render_figure(std::string_view svg, FigureForm form, int dpi, std::vector<uint8_t>& out,
                   std::string& error, const Pages& pages = {});

}  // namespace pkdtool
