// A decimal number read as the double nearest to it, quickly for the common short forms.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Eight bytes of text as one word, the first in its lowest bits.
inline uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The number the eight bytes of a word make as digits (each byte 0 to 9, the first digit in
// the lowest byte): each step joins neighbours with one multiply-add of lanes, first the
// digits into pairs (10 a + b), then the pairs into fours, then the fours into the eight.
[[gnu::always_inline]] inline uint64_t eight_digits(uint64_t w) {
    w = (w * (1 + (10 << 8))) >> 8;
    w = ((w & 0x00FF00FF00FF00FF) * (1 + (100 << 16))) >> 16;
    return ((w & 0x0000FFFF0000FFFF) * (1 + (uint64_t{10000} << 32))) >> 32;
}

// A number of at most 7 bytes (digits and a point) with the byte after it within the 8 bytes
// at p, taken from them at once: false for any other, with nothing taken. The digits become
// their values ('0' ^ '0' is 0), and of each byte that is no digit the high bit is set in
// other: a digit's value plus 0x76 stays below 0x80, that of any other byte of 0x80 or less
// reaches it; only a byte of more carries into the next, which lies after the first byte that
// is no digit, and the point (0x1E) carries into none. So other holds the first byte that is no
// digit, and the first after a point, rightly.
[[gnu::always_inline]] inline bool at_once(const char*& p, uint64_t& m, std::size_t& fraction) {
    const uint64_t t = word_at(p) ^ 0x3030303030303030;
    const uint64_t other = ((t + 0x7676767676767676) | t) & 0x8080808080808080;
    if (other == 0) return false;  // eight digits: maybe more
    const auto first = static_cast<unsigned>(std::countr_zero(other));  // 8 k + 7
    if (((t >> (first - 7)) & 0xFF) != ('.' ^ '0')) {
        if (first == 7) return false;  // no digit
        // k digits, moved to the top bytes with zeros before them.
        m = eight_digits(t << (71 - first));
        p += first / 8;
        return true;
    }
    const uint64_t after_point = other & (other - 1);
    if (after_point == 0) return false;  // the digits after the point reach past the 8 bytes
    // A point at byte k and the digits to byte e: the bytes to the point moved up one over it
    // (a zero before them), then the digits to the top bytes.
    const auto second = static_cast<unsigned>(std::countr_zero(after_point));  // 8 e + 7
    const uint64_t to_point = other ^ (other - 1);                               // bytes 0 to k
    m = eight_digits((t ^ ((t ^ (t << 8)) & to_point)) << (71 - second));
    fraction = (second - first) / 8 - 1;
    p += second / 8;
    return true;
}

// The rest of short_decimal's number after its digits m, fraction of them after the point,
// with p after them: an exponent, the blanks after it.
[[gnu::noinline]] inline const char* scaled(const char* p, uint64_t m, std::size_t fraction,
                                            double& v) {
    v = static_cast<double>(static_cast<int64_t>(m));
    int scale = -static_cast<int>(fraction);
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool down = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        int e = 0;
        const char* const from = p;
        for (unsigned d = static_cast<unsigned>(*p) - '0'; d <= 9 && e < 1000;
             d = static_cast<unsigned>(*++p) - '0')
            e = e * 10 + static_cast<int>(d);
        if (p == from) return nullptr;
        scale += down ? -e : e;
        if (scale < -22 || scale > 22) return nullptr;
    }
    while (*p == ' ' || *p == '\t') ++p;
    v = scale >= 0 ? v * EXACT_POW10[scale] : v / EXACT_POW10[-scale];
    return p;
}

// short_unsigned's number when at_once does not take it: a digit at a time.
[[gnu::noinline]] inline const char* digit_by_digit(const char* p, double& v) {
    const auto digit = [](const char* at) { return static_cast<unsigned>(*at) - '0'; };
    constexpr unsigned POINT = '.' - '0';  // as digit has it, wrapped
    const char* const from = p;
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
    if (p - from > 15 && (static_cast<std::size_t>(p - from) - point > 19 || m > EXACT_INTEGERS))
        return nullptr;
    return scaled(p, m, fraction, v);
}

// short_decimal's number from its first digit on, or from its point with a digit after it;
// the text holds the 8 bytes from p (at_once reads them).
inline const char* short_unsigned(const char* p, double& v) {
    uint64_t m = 0;
    std::size_t fraction = 0;
    if (!at_once(p, m, fraction)) [[unlikely]]
        return digit_by_digit(p, v);
    if (*p != ',') [[unlikely]]
        return scaled(p, m, fraction, v);
    v = static_cast<double>(static_cast<int64_t>(m)) / EXACT_POW10[fraction];
    return p;
}

}  // namespace detail

// The number of a CSV cell in the form most files write it, read in one pass: blanks and tabs,
// a sign, digits with a point (at most 19 digits, making an integer of at most 2^53), an
// exponent that keeps the power of ten within 22 either way, blanks and tabs. p is the
// cell's first byte; the text must hold after the cell a byte that is no part of such a
// number (its end, as a std::string has its zero byte after it), and 8 bytes from each byte
// of the cell (at_once loads a word; the PAD bytes after a WholeText). Returns the byte after the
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
