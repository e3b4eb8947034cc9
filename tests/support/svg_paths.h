// The points of an SVG path as the picture writes them: "M x y L x y ... M x y ..." (also
// "h0" dots), one piece per M, in page coordinates.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

struct Point {
    double x, y;
};
using Pieces = std::vector<std::vector<Point>>;

inline Pieces path_pieces(const std::string& d) {
    Pieces out;
    const char* p = d.c_str();
    while (*p) {
        const char c = *p++;
        if (c == 'M' || c == 'L') {
            char* e = nullptr;
            const double x = std::strtod(p, &e);
            const double y = std::strtod(e, &e);
            p = e;
            if (c == 'M') out.emplace_back();
            out.back().push_back({x, y});
        }
    }
    return out;
}

}  // namespace testing_support
