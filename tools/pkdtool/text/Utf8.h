// UTF-8 decoded one code point at a time: the one reading of UTF-8 that the JSON reader and
// writer and the code page texts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pkdtool {

// The code point of the UTF-8 sequence at s[p] and its length in bytes; 0 for bytes that
// start no whole, shortest-form sequence of a code point (surrogates and values above
// U+10FFFF excluded), cp then undefined.
inline std::size_t decode_utf8(std::string_view s, std::size_t p, uint32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[p + i]); };
    const unsigned char c = b(0);
    std::size_t n;
    uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (p + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace pkdtool
