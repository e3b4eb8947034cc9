// A decimal number read as the double nearest to it, quickly for the common short forms.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace pkdtool {

// The whole of text as a number (sign, digits, point, exponent; no blanks), false when it is
// none. A number of at most 15 significant digits with a power of ten of at most 22 either
// way is one exact integer times or divided by one exact power of ten, which one correctly
// rounded operation turns into the nearest double; every other form goes to std::from_chars.
inline bool decimal_number(std::string_view text, double& v) {
    static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    uint64_t m = 0;
    int digits = 0, scale = 0;
    bool any = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, any = true) {
        if (m == 0 && *p == '0') continue;  // leading zeros are not significant
        m = m * 10 + static_cast<uint64_t>(*p - '0');
        ++digits;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, any = true) {
            --scale;
            if (m == 0 && *p == '0') continue;
            m = m * 10 + static_cast<uint64_t>(*p - '0');
            ++digits;
        }
    }
    if (any && p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool eneg = q < end && *q == '-';
        if (q < end && (*q == '-' || *q == '+')) ++q;
        int e = 0;
        const char* const digits_from = q;
        for (; q < end && *q >= '0' && *q <= '9' && e < 1000; ++q) e = e * 10 + (*q - '0');
        if (q == digits_from) any = false;
        scale += eneg ? -e : e;
        p = q;
    }
    if (any && p == end && digits <= 15 && scale >= -22 && scale <= 22) {
        const auto d = static_cast<double>(m);
        v = scale >= 0 ? d * POW10[scale] : d / POW10[-scale];
        if (negative) v = -v;
        return true;
    }
    const auto [stop, ec] = std::from_chars(text.data(), end, v);
    return ec == std::errc() && stop == end;
}

}  // namespace pkdtool
