// The work text of the number conversions: the first N (1..16) characters of STR placed
// at the end of 16 blanks, so the blanks stand before the number; characters beyond the
// end of STR count as blanks.
#pragma once

#include <cstdint>
#include <string_view>

#include "recio/Text.h"

namespace util {

inline recio::Text<16> right_justified(int16_t N, std::string_view STR) {
    recio::Text<16> work;
    for (int16_t k = 1; k <= N; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        work(16 - N + k) = i < STR.size() ? STR[i] : ' ';
    }
    return work;
}

}  // namespace util
