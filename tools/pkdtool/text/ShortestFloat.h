// The shortest decimal text that reads back as the same 4-byte real, as std::to_chars(p, end, v)
// writes it, found quickly for the common values: those of a few decimals, between a
// thousandth and 2^24.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pkdtool {

namespace detail {

// 10^p for p = 0 to 12: a real of 24 bits times one of them is exact in a double.
inline constexpr double FLOAT_POW10[] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                         1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

}  // namespace detail

// Of a real v with 1/1000 <= v < 2^24: the decimal k / 10^p with the fewest digits after the
// point (p at most 12) whose nearest 4-byte real is v, and q, the double nearest to it
// (k / 10^p, as decimal_number reads its digits). False where this form does not tell it: v
// out of that range or a power of two (its interval is not even about it), or v * 10^p
// halfway between two integers.
//
// The decimals whose nearest 4-byte real is v lie within half its unit in the last place h of
// it, the ends included when its last bit is 0 (halves go to even). v * 10^p and h * 10^p are
// exact in a double (24 bits times at most 29, and a power of two times 10^p), and so is
// the distance of v * 10^p from its nearest integer k: the test is exact. The first p whose k
// lies within gives the fewest digits, and that k is the nearest such decimal. Below 2^24
// every integer is a 4-byte real, so no decimal with zeros before the point is shorter.
inline bool short_float_decimal(float v, uint64_t& k, int& p, double& q) {
    if (!(v >= 1e-3F && v < 16777216.0F)) return false;
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & 0x7FFFFF) == 0) return false;
    const bool ends_taken = (bits & 1) == 0;
    const double d = v;
    // Half the unit in the last place: 2^(exponent - 24).
    const uint64_t half_bits = static_cast<uint64_t>((bits >> 23) - 127 - 24 + 1023) << 52;
    double half_unit = 0;
    std::memcpy(&half_unit, &half_bits, sizeof half_unit);
    constexpr double TWO52 = 4503599627370496.0;
    for (p = 0; p <= 12; ++p) {
        const double scaled = d * detail::FLOAT_POW10[p];
        // The nearest integer (halves to even, refused below): a double of 2^52 or more is
        // one, and below it adding and taking away 2^52 rounds it to one.
        const double whole = scaled < TWO52 ? (scaled + TWO52) - TWO52 : scaled;
        const double off = std::fabs(scaled - whole);
        const double within = half_unit * detail::FLOAT_POW10[p];
        if (off < within || (off == within && ends_taken)) {
            if (off == 0.5) return false;
            k = static_cast<uint64_t>(whole);
            q = whole / detail::FLOAT_POW10[p];
            return true;
        }
    }
    return false;
}

// What std::to_chars(out, out + 16, v) writes (the shortest form, fixed or scientific
// whichever is shorter, fixed when both are as long), returning its end; out must have room
// for 16 bytes, all of which may be written.
inline char* shortest_float(char* out, float v) {
    const bool negative = std::signbit(v);
    uint64_t k = 0;
    int places = 0;
    double q = 0;
    // With places, the fixed form is never longer than the scientific one: it has at most
    // two zeros after the point before the digits (v is at least 1/1000), and the scientific
    // form four bytes of exponent. Of a whole number, only one of six digits or more can be
    // shorter in the scientific form ("1e+05"), which is left to std::to_chars.
    if (!short_float_decimal(negative ? -v : v, k, places, q) || (places == 0 && k >= 100000))
        return std::to_chars(out, out + 16, v).ptr;
    // Put together from the last digit backwards: the places (with zeros where k has fewer
    // digits) and the point, the whole part (at least "0"), the sign.
    char text[48];
    std::memset(text + 32, 0, 16);
    char* const end = text + 32;
    char* s = end;
    for (int i = 0; i < places; ++i, k /= 10) *--s = static_cast<char>('0' + k % 10);
    if (places > 0) *--s = '.';
    do {
        *--s = static_cast<char>('0' + k % 10);
        k /= 10;
    } while (k != 0);
    if (negative) *--s = '-';
    std::memcpy(out, s, 16);
    return out + (end - s);
}

}  // namespace pkdtool
