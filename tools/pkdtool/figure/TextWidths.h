// The width of a text as the pictures' font draws it: the advance widths of DejaVu Sans,
// which the pictures name first, from a table in the code, so that the same text always
// gets the same layout (whatever fonts the machine that draws the picture has).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pkdtool {

enum class Weight { Regular, Bold };

// The width in pixels of a UTF-8 text at a font size of size pixels.
double text_width(std::string_view utf8, double size = 12, Weight w = Weight::Regular);

// The head of a text that can lie within room pixels of where it starts, at any font size from
// size up: every character is at least as wide as the font's narrowest, so those past that
// count lie past room however the text is drawn. Whole characters; the text itself when it is
// no longer.
std::string_view head_within(std::string_view utf8, double room, double size = 12);

// A text in lines of at most max_width pixels, broken at blanks (the blanks at a break
// dropped); a word wider than a line is broken between its characters. Always one line at
// least.
std::vector<std::string> wrap_text(std::string_view utf8, double max_width, double size = 12,
                                   Weight w = Weight::Regular);

}  // namespace pkdtool
