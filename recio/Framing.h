// The two record framings of a run data file: how a record's data bytes stand in the file.
// The reader (recio/Unformatted.cpp), the writer (PELKSUBS/PkdWriter) and the tools that
// take a file apart all encode and decode through here.
//
// A file is one signature byte, then its records, all in the framing it names.
//
// Marked framing (signature 0xFC): a record is its data bytes followed by the end byte 0xFE;
// inside the data, 0xFC and 0xFE are stored as the escape 0xFC followed by the byte itself.
// When reading, 0xFC followed by any byte yields that byte, and a lone 0xFE ends the record.
//
// Counted framing (signature 0xFD): header, data, trailer. The header is n = 1..4 bytes,
// least significant first, holding L * 4 + (n - 1): the low two bits of its first byte give
// n - 1, L is the number of data bytes. The trailer holds T * 4 + (m - 1), T = n + L, most
// significant byte first. m (and n, when the writer chooses it) is the smallest size that
// holds the number: 1 below 64, 2 below 16384, 3 below 4194304, else 4. Readers skip the
// trailer; tools compare it with what the header promises.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// 256-bit compares for a build of the scan that only a processor with them may run.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define RECIO_WIDE_SCAN 1
#else
#define RECIO_WIDE_SCAN 0
#endif

namespace recio {

enum class Framing : uint8_t { Marked = 0xFC, Counted = 0xFD };

namespace framing {

constexpr uint8_t MARK_ESCAPE = 0xFC;
constexpr uint8_t MARK_END = 0xFE;

// True for the two signature bytes.
constexpr bool is_signature(int byte) {
    return byte == static_cast<int>(Framing::Marked) || byte == static_cast<int>(Framing::Counted);
}

// ---- marked ------------------------------------------------------------------------------

// True for the two bytes that a marked record stores escaped.
constexpr bool is_special(uint8_t b) {
    return (b | 0x02) == MARK_END;
}

// The length of the leading part of p[0..n) that holds neither 0xFC nor 0xFE: bytes that a
// marked record stores unchanged. Eight bytes at a time: setting bit 1 of every byte turns
// exactly those two values into 0xFE, which the XOR turns into a zero byte; a word with a
// zero byte is then looked at byte by byte.
inline std::size_t plain_run(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        const uint64_t y = (w | (ones * 0x02)) ^ (ones * MARK_END);
        if (((y - ones) & ~y & highs) != 0) break;
    }
    for (; k < n; ++k)
        if (is_special(p[k])) break;
    return k;
}

// The first 0xFC or 0xFE of p[0..n), or p + n: the escape or the end byte that comes next.
// Where the processor compares sixteen bytes at once, 64 bytes are looked at per step (the
// same bit trick as plain_run), then sixteen; the rest is taken as plain_run takes it.
inline const char* next_special(const char* p, std::size_t n) {
#if defined(__SSE2__)
    const __m128i two = _mm_set1_epi8(0x02);
    const __m128i end = _mm_set1_epi8(static_cast<char>(MARK_END));
    const auto special = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_cmpeq_epi8(_mm_or_si128(v, two), end);
    };
    const auto bits = [](__m128i hits) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
    };
    for (; n >= 64; p += 64, n -= 64) {
        const __m128i a = special(p), b = special(p + 16), c = special(p + 32), d = special(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            const uint64_t at = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
            return p + std::countr_zero(at);
        }
    }
    for (; n >= 16; p += 16, n -= 16) {
        const int hits = _mm_movemask_epi8(special(p));
        if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
    }
#endif
    return p + plain_run(p, n);
}

#if RECIO_WIDE_SCAN
// The same in 256-bit lanes: 128 bytes per step, then 32; the rest as next_special takes it.
[[gnu::target("avx2")]] inline const char* next_special_wide(const char* p, std::size_t n) {
    const __m256i two = _mm256_set1_epi8(0x02);
    const __m256i end = _mm256_set1_epi8(static_cast<char>(MARK_END));
#define RECIO_SPECIAL(at) \
    _mm256_cmpeq_epi8(    \
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), two), end)
    for (; n >= 128; p += 128, n -= 128) {
        const __m256i a = RECIO_SPECIAL(p), b = RECIO_SPECIAL(p + 32);
        const __m256i c = RECIO_SPECIAL(p + 64), d = RECIO_SPECIAL(p + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_movemask_epi8(any) != 0) {
            const auto bits = [](int m) { return static_cast<uint64_t>(static_cast<uint32_t>(m)); };
            const uint64_t low = bits(_mm256_movemask_epi8(a)) | bits(_mm256_movemask_epi8(b))
                                                                     << 32;
            if (low != 0) return p + std::countr_zero(low);
            const uint64_t high = bits(_mm256_movemask_epi8(c)) | bits(_mm256_movemask_epi8(d))
                                                                      << 32;
            return p + 64 + std::countr_zero(high);
        }
    }
    for (; n >= 32; p += 32, n -= 32) {
        const auto hits = static_cast<uint32_t>(_mm256_movemask_epi8(RECIO_SPECIAL(p)));
        if (hits != 0) return p + std::countr_zero(hits);
    }
#undef RECIO_SPECIAL
    return next_special(p, n);
}
#endif

// Moves n bytes from src down to dst <= src (the two may overlap), sixteen at a time: each
// piece is loaded before a store can reach it, and the last sixteen are loaded first.
inline void move_down(char* dst, const char* src, std::size_t n) {
    struct Piece {
        uint64_t a, b;
    };
    if (n >= 16) {
        Piece last;
        std::memcpy(&last, src + n - 16, 16);
        for (std::size_t i = 0; i + 16 < n; i += 16) {
            Piece x;
            std::memcpy(&x, src + i, 16);
            std::memcpy(dst + i, &x, 16);
        }
        std::memcpy(dst + n - 16, &last, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// A marked record at the start of p[0..limit), when its end byte lies there: its data are
// unescaped in place at p; length is their count and stored the bytes the record takes,
// end byte included. False, and p unchanged, when the record reaches beyond limit.
// One scan finds the escapes and the end byte: an 0xFE that an escape takes is data, so the
// end is the first special byte after the escapes that is 0xFE. The escapes are noted on
// the way; once the end is known, each piece between them is moved once. Scan::next is the
// build of next_special that the processor runs.
template <class Scan>
inline bool unescape_marked(char* p, const char* limit, int32_t& length, int32_t& stored) {
    constexpr int NOTED = 256;
    const char* noted[NOTED];
    int escapes = 0;
    const char* end = p;
    for (;;) {
        end = Scan::next(end, static_cast<std::size_t>(limit - end));
        if (end == limit) return false;  // the end byte lies beyond
        if (static_cast<uint8_t>(*end) == MARK_END) break;
        if (end + 1 == limit) return false;  // an escape whose byte lies beyond
        if (escapes < NOTED) noted[escapes] = end;
        ++escapes;
        end += 2;
    }
    stored = static_cast<int32_t>(end + 1 - p);
    if (escapes == 0) {
        length = static_cast<int32_t>(end - p);
        return true;
    }
    // A record of more escapes than were noted finds the rest again: after an escape pair
    // the next special byte before the end is the next escape.
    char* w = p + (noted[0] - p);
    const char* s = noted[0];
    const auto move = [](char* to, const char* from, std::size_t n) {
        if (n > 32)
            std::memmove(to, from, n);
        else
            move_down(to, from, n);
    };
    for (int i = 0; i < escapes; ++i) {
        const char* const e =
            i < NOTED ? noted[i] : Scan::next(s, static_cast<std::size_t>(end - s));
        move(w, s, static_cast<std::size_t>(e - s));
        w += e - s;
        *w++ = e[1];
        s = e + 2;
    }
    move(w, s, static_cast<std::size_t>(end - s));
    w += end - s;
    length = static_cast<int32_t>(w - p);
    return true;
}

struct PlainScan {
    static const char* next(const char* p, std::size_t n) { return next_special(p, n); }
};
inline bool unescape_marked_plain(char* p, const char* limit, int32_t& length, int32_t& stored) {
    return unescape_marked<PlainScan>(p, limit, length, stored);
}
#if RECIO_WIDE_SCAN
struct WideScan {
    [[gnu::target("avx2")]] static const char* next(const char* p, std::size_t n) {
        return next_special_wide(p, n);
    }
};
// The build in 256-bit lanes, which only a processor that has them may run.
[[gnu::target("avx2"), gnu::flatten]] inline bool unescape_marked_wide(char* p, const char* limit,
                                                                       int32_t& length,
                                                                       int32_t& stored) {
    return unescape_marked<WideScan>(p, limit, length, stored);
}
#endif

// Bytes a marked record of these data takes in the file, end byte included.
inline std::size_t marked_size(const uint8_t* data, std::size_t n) {
    std::size_t size = n + 1;
    for (std::size_t i = 0; i < n; ++i) size += is_special(data[i]) ? 1 : 0;
    return size;
}

// Writes the marked record of data[0..n) to out (marked_size bytes); returns its end.
inline uint8_t* encode_marked(const uint8_t* data, std::size_t n, uint8_t* out) {
    for (std::size_t i = 0; i < n;) {
        const std::size_t k = plain_run(data + i, n - i);
        if (k > 0) std::memcpy(out, data + i, k);
        out += k;
        i += k;
        if (i < n) {
            *out++ = MARK_ESCAPE;
            *out++ = data[i++];
        }
    }
    *out++ = MARK_END;
    return out;
}

// ---- counted -----------------------------------------------------------------------------

// The size of a counted header for L, or of a trailer for T: 1 to 4.
constexpr int counted_size(uint64_t value) {
    if (value < 0x40) return 1;
    if (value < 0x4000) return 2;
    if (value < 0x400000) return 3;
    return 4;
}

// The header size n that the first header byte names.
constexpr int header_size(uint8_t first) {
    return (first & 3) + 1;
}

// L from the n header bytes.
constexpr uint32_t header_length(const uint8_t* header, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(header[i]) << (8 * i);
    return v >> 2;
}

// The trailer size m and the number it holds, for a record of header size n and length L.
constexpr int trailer_size(int n, uint64_t length) {
    return counted_size(static_cast<uint64_t>(n) + length);
}
constexpr uint32_t trailer_value(int n, uint64_t length) {
    const uint64_t t = static_cast<uint64_t>(n) + length;
    return static_cast<uint32_t>(t * 4 + static_cast<uint64_t>(counted_size(t) - 1));
}

// The trailer number from its m bytes.
constexpr uint32_t decode_trailer(const uint8_t* trailer, int m) {
    uint32_t v = 0;
    for (int i = 0; i < m; ++i) v = (v << 8) | trailer[i];
    return v;
}

// The header size a writer uses for length L: the smallest that holds it, or at least
// wanted (1..4; 4 is the form written before the length is known).
constexpr int chosen_header_size(uint32_t length, int wanted) {
    return std::clamp(wanted, counted_size(length), 4);
}

// Writes the n header bytes for length L to out; returns the end.
constexpr uint8_t* encode_header(uint32_t length, int n, uint8_t* out) {
    const uint32_t v = length * 4 + static_cast<uint32_t>(n - 1);
    for (int i = 0; i < n; ++i) *out++ = static_cast<uint8_t>(v >> (8 * i));
    return out;
}

// Writes the trailer of a record of header size n and length L to out; returns the end.
constexpr uint8_t* encode_trailer(int n, uint32_t length, uint8_t* out) {
    const int m = trailer_size(n, length);
    const uint32_t v = trailer_value(n, length);
    for (int i = m - 1; i >= 0; --i) *out++ = static_cast<uint8_t>(v >> (8 * i));
    return out;
}

}  // namespace framing
}  // namespace recio
