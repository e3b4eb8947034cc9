// A decimal number read as the double nearest to it, quickly for the common short forms.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pkdtool {

// The powers of ten that a double holds exactly.
inline constexpr double EXACT_POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Every integer up to 2^53 is a double.
inline constexpr uint64_t EXACT_INTEGERS = uint64_t{1} << 53;

// The whole of text as a number (sign, digits, point, exponent; no blanks), false when it is
// none. A number whose significant digits (19 at most) make an integer of at most 2^53, with
// a power of ten of at most 22 either way, is one exact integer times or divided by one exact
// power of ten, which one correctly rounded operation turns into the nearest double; every
// other form goes to std::from_chars.
inline bool decimal_number(std::string_view text, double& v) {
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
    if (any && p == end && digits <= 19 && m <= EXACT_INTEGERS && scale >= -22 && scale <= 22) {
        const auto d = static_cast<double>(m);
        v = scale >= 0 ? d * EXACT_POW10[scale] : d / EXACT_POW10[-scale];
        if (negative) v = -v;
        return true;
    }
    const auto [stop, ec] = std::from_chars(text.data(), end, v);
    return ec == std::errc() && stop == end;
}

namespace detail {

// short_decimal's number from its first digit on, or from its point with a digit after it.
inline const char* short_unsigned(const char* p, double& v) {
    const auto digit = [](const char* at) { return static_cast<unsigned>(*at) - '0'; };
    constexpr unsigned POINT = '.' - '0';  // as digit has it, wrapped
    const char* const first = p;
    uint64_t m = 0;  // wraps past 19 digits, which are refused
    unsigned d = digit(p);
    for (; d <= 9; d = digit(++p)) m = m * 10 + d;
    std::size_t fraction = 0;
    const bool point = d == POINT;
    if (point) {
        const char* const after = ++p;
        for (d = digit(p); d <= 9; d = digit(++p)) m = m * 10 + d;
        fraction = static_cast<std::size_t>(p - after);
    }
    // Of at most 15 bytes, at most 15 digits: less than 2^53.
    if (p - first > 15) [[unlikely]] {
        if (static_cast<std::size_t>(p - first) - point > 19 || m > EXACT_INTEGERS) return nullptr;
    }
    v = static_cast<double>(static_cast<int64_t>(m));
    if (*p == ',') [[likely]] {
        v /= EXACT_POW10[fraction];
        return p;
    }
    int scale = -static_cast<int>(fraction);
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool down = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        int e = 0;
        const char* const from = p;
        for (d = digit(p); d <= 9 && e < 1000; d = digit(++p)) e = e * 10 + static_cast<int>(d);
        if (p == from) return nullptr;
        scale += down ? -e : e;
        if (scale < -22 || scale > 22) return nullptr;
    }
    while (*p == ' ' || *p == '\t') ++p;
    v = scale >= 0 ? v * EXACT_POW10[scale] : v / EXACT_POW10[-scale];
    return p;
}

}  // namespace detail

// The number of a CSV cell in the form most files write it, read in one pass: blanks and tabs,
// a sign, digits with a point (at most 19 digits, making an integer of at most 2^53), an
// exponent that keeps the power of ten within 22 either way, blanks and tabs. p is the
// cell's first byte; the text must hold after the cell a byte that is no part of such a
// number (its end, as a std::string has its zero byte after it). Returns the byte after the
// blanks that follow the number, with v the nearest double, as decimal_number reads the
// number; null for every other cell (an empty one among them), which decimal_number reads.
inline const char* short_decimal(const char* p, double& v) {
    if (static_cast<unsigned>(*p) - '0' <= 9) [[likely]]
        return detail::short_unsigned(p, v);
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const auto digit = [](const char* at) { return static_cast<unsigned>(*at) - '0'; };
    if (digit(p) > 9 && !(*p == '.' && digit(p + 1) <= 9)) return nullptr;
    p = detail::short_unsigned(p, v);
    if (negative) v = -v;
    return p;
}

}  // namespace pkdtool
