// Bindings that must build (CASE 0) and ones that must not: a row whose name the layout
// lacks (1), and a row the layout has that the structure it is applied to lacks (2).
#include <cstdint>

#include "PELKSUBS/Layout.h"

namespace {

struct Pair {
    int16_t SDA = 0;
};

#if CASE == 0
constexpr auto ROWS = pelk::layout::bind(pelk::layout::SDIST_PAIR, PELK_AT(SDA));
#elif CASE == 1
constexpr auto ROWS = pelk::layout::bind(pelk::layout::SDIST_PAIR, PELK_AT(SDB));
#elif CASE == 2
constexpr auto ROWS = pelk::layout::bind(pelk::layout::SDIST_PAIR, PELK_AT(SDA), PELK_AT(SDV));
#endif

}  // namespace

int16_t first(Pair& p) {
    int16_t n = 0;
    pelk::layout::for_each_field(ROWS, [&](const auto& b) { n += b.get(p); });
    return n;
}
