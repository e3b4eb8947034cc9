/*
 * Parses a length with an optional unit suffix into CSS pixels and looks up a paper size by its
 * word; both give an empty optional for what they do not accept.
 */
#include "tools/pkdtool/figure/FigureSize.h"

#include <charconv>
#include <cmath>

namespace pkdtool {

std::optional<double> length_in_px(std::string_view text) {
    static constexpr struct {
        std::string_view suffix;
        double px;
    } UNITS[] = {
        {"mm", PX_PER_INCH / 25.4}, {"cm", PX_PER_INCH / 2.54}, {"in", PX_PER_INCH}, {"px", 1}};
    double per = 1;
    for (const auto& u : UNITS)
        if (text.size() > u.suffix.size() && text.ends_with(u.suffix)) {
            text.remove_suffix(u.suffix.size());
            per = u.px;
            break;
        }
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up all the text left, so "180 mm" fails on its space; "inf" and "nan"
    // parse but are refused here.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return {};
    // "180mm" gives 180 * 96 / 25.4, about 680.3.
    const double px = v * per;
    if (!(px > 0) || px > 10 * 1000 / 25.4 * PX_PER_INCH) return {};
    return px;
}

std::optional<Paper> paper_named(std::string_view word) {
    if (word == "a4") return Paper{210 / 25.4 * PX_PER_INCH, 297 / 25.4 * PX_PER_INCH};
    if (word == "letter") return Paper{8.5 * PX_PER_INCH, 11 * PX_PER_INCH};
    return {};
}

}  // namespace pkdtool
