// Render.cpp built without librsvg (render_off.cmake): an SVG passes through as it is, a PNG
// or a PDF is refused with the reason and no bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pkdtool/figure/Render.h"

int main() {
    using pkdtool::FigureForm;
    int failures = 0;
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    if (!pkdtool::render_figure(svg, FigureForm::Svg, 150, out, error) ||
        std::string(out.begin(), out.end()) != svg) {
        std::puts("an SVG does not pass through");
        ++failures;
    }
    for (const FigureForm f : {FigureForm::Png, FigureForm::Pdf}) {
        out = {1, 2, 3};
        error.clear();
        if (pkdtool::render_figure(svg, f, 150, out, error) || !out.empty() ||
            error.find("built without librsvg") == std::string::npos) {
            std::printf("%s: rendered, or refused without the reason ('%s')\n",
                        pkdtool::figure_extension(f), error.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
