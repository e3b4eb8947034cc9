// The sizes a journal asks a figure in: a width in mm, cm, in or px, a font size in points,
// and the paper a tall PDF is set on.
#pragma once

#include <optional>
#include <string_view>

namespace pkdtool {

// CSS pixels to the inch, as SVG counts them.
inline constexpr double PX_PER_INCH = 96;

// "180mm", "17.8cm", "7in", "1000px" (or a bare number, pixels) as CSS pixels; nothing for
// another text, a size of no more than 0 or one beyond 10 metres.
std::optional<double> length_in_px(std::string_view text);

// The font size of the figure's ordinary text when none is asked for: 12 pixels, 9 points.
inline constexpr double DEFAULT_FONT_PT = 9;
// The font sizes a figure may ask for, in points.
inline constexpr double MIN_FONT_PT = 4, MAX_FONT_PT = 72;

// The resolutions of a PNG and the columns of panels a figure may ask for.
inline constexpr int MIN_DPI = 10, MAX_DPI = 2400;
inline constexpr int MAX_COLUMNS = 100;

// A portrait sheet, in CSS pixels.
struct Paper {
    double width, height;
};
// "a4" (210 mm by 297 mm) or "letter" (8.5 in by 11 in); nothing for another word.
std::optional<Paper> paper_named(std::string_view word);

}  // namespace pkdtool
