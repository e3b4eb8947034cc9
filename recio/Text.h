// Fixed-length, blank-padded text: the program's only string type.
// A Text<N> always holds exactly N characters; assignment truncates or pads with blanks,
// character positions are 1-based, and comparison looks at all N characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace recio {

// ---- blanks and letter case ------------------------------------------------------------
// The one place that says what is a blank and what is the same letter: the open's keywords
// and file names, format letters, and the tools' readers of texts all ask here. Letter case
// is that of a to z only, whatever the locale.

constexpr char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// a and b are the same text but for the letter case of a to z.
constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The blank sets other than the blank alone: a blank or the zero byte of a text field never
// written, and the white space of a line of text.
inline constexpr std::string_view BLANK_OR_ZERO{" \0", 2};
inline constexpr std::string_view BLANK_OR_TAB = " \t";

// c is one of the characters of set (a set of one or two: compared in place, not looked up).
constexpr bool is_one_of(char c, std::string_view set) {
    for (char b : set)
        if (c == b) return true;
    return false;
}

// s without the characters of `blanks` at its end, at its start, or at both; an empty text
// where s is all blanks.
constexpr std::string_view strip_trailing(std::string_view s, std::string_view blanks = " ") {
    std::size_t n = s.size();
    // A blank-padded text mostly ends in many blanks: eight of them compared at once.
    if (!std::is_constant_evaluated() && blanks == " ") {
        constexpr uint64_t eight_blanks = 0x2020202020202020;
        uint64_t w;
        while (n >= 8 && (std::memcpy(&w, s.data() + n - 8, 8), w == eight_blanks)) n -= 8;
    }
    while (n > 0 && is_one_of(s[n - 1], blanks)) --n;
    return s.substr(0, n);
}
constexpr std::string_view strip_leading(std::string_view s, std::string_view blanks = " ") {
    std::size_t i = 0;
    while (i < s.size() && is_one_of(s[i], blanks)) ++i;
    return s.substr(i);
}
constexpr std::string_view strip(std::string_view s, std::string_view blanks = " ") {
    return strip_trailing(strip_leading(s, blanks), blanks);
}

// Columns first to first + n - 1 of a text record (1-based), as far as the record holds
// them; a field the caller stores in a fixed-length text reads blanks past the end.
constexpr std::string_view columns(std::string_view line, std::size_t first, std::size_t n) {
    return first <= line.size() ? line.substr(first - 1, n) : std::string_view{};
}

// ---- fixed-length text -----------------------------------------------------------------

// Position of the last non-blank character, 0 for an all-blank text.
constexpr int32_t trimmed_length(std::string_view s) {
    return static_cast<int32_t>(strip_trailing(s).size());
}

// The text without trailing blanks, but never shorter than one character: an all-blank
// (non-empty) text yields its first character, a blank.
constexpr std::string_view trim(std::string_view s) {
    if (s.empty()) return s;
    std::size_t n = static_cast<std::size_t>(trimmed_length(s));
    return s.substr(0, n == 0 ? 1 : n);
}

template <std::size_t N>
class Text {
public:
    static constexpr std::size_t capacity = N;

    constexpr Text() { c_.fill(' '); }
    constexpr Text(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
    constexpr Text(const char* s) : Text(std::string_view(s)) {}

    // Copies min(source length, N) characters and fills the rest with blanks.
    constexpr Text& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    constexpr Text& operator=(const char* s) { return *this = std::string_view(s); }
    template <std::size_t M>
    constexpr Text& operator=(const Text<M>& other) {
        assign(other.view());
        return *this;
    }

    // Concatenation into the text: each part is placed after the previous one, the whole
    // truncated to N and blank-padded.
    constexpr void assign_concat(std::initializer_list<std::string_view> parts) {
        c_.fill(' ');
        std::size_t at = 0;
        for (std::string_view p : parts) {
            std::size_t n = std::min(p.size(), N - at);
            if (std::is_constant_evaluated()) {
                for (std::size_t i = 0; i < n; ++i) c_[at + i] = p[i];
            } else if (n > 0) {
                std::memcpy(c_.data() + at, p.data(), n);
            }
            at += n;
        }
    }

    constexpr std::string_view view() const { return {c_.data(), N}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT
    // The first n characters (0 <= n <= N; larger values are clipped to N).
    constexpr std::string_view first(int32_t n) const {
        return {c_.data(), static_cast<std::size_t>(std::clamp<int32_t>(n, 0, N))};
    }
    constexpr std::string_view trim() const { return recio::trim(view()); }
    constexpr int32_t trimmed_length() const { return recio::trimmed_length(view()); }

    // 1-based character access.
    constexpr char operator()(int32_t pos) const { return c_[static_cast<std::size_t>(pos - 1)]; }
    constexpr char& operator()(int32_t pos) { return c_[static_cast<std::size_t>(pos - 1)]; }

    constexpr char* data() { return c_.data(); }
    constexpr const char* data() const { return c_.data(); }
    static constexpr std::size_t size() { return N; }

    constexpr bool operator==(const Text& o) const {
        if (std::is_constant_evaluated()) return c_ == o.c_;
        return std::memcmp(c_.data(), o.c_.data(), N) == 0;
    }

private:
    constexpr void assign(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        if (!std::is_constant_evaluated()) {
            // Copies and fills of a length known when the program is built: a few stores.
            if (n == N) {
                std::memcpy(c_.data(), s.data(), N);
                return;
            }
            std::memset(c_.data(), ' ', N);
            if (n > 0) std::memcpy(c_.data(), s.data(), n);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) c_[i] = s[i];
        for (std::size_t i = n; i < N; ++i) c_[i] = ' ';
    }

    std::array<char, N> c_{};
};

}  // namespace recio
