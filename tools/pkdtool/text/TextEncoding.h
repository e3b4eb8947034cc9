// The bytes of run files and plot files shown as the characters they stand for. The systems
// that write these files use a single-byte code page: code page 437 by default (0xE0 is α,
// 0xE6 µ, 0xF8 °), or Latin-1 or Windows-1252 when asked. Whatever pkdtool writes for people
// or for other programs is UTF-8; the files pkdtool writes for the program itself keep their
// bytes, and the JSON descriptions keep their own lossless form (byte n as U+00nn).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pkdtool {

enum class CodePage { Cp437, Latin1, Cp1252 };

// The names --encoding takes: cp437 (the default), latin1, cp1252.
std::optional<CodePage> code_page_named(std::string_view name);
inline constexpr const char* CODE_PAGE_NAMES = "cp437, latin1 or cp1252";

// The replacement character, U+FFFD, in UTF-8.
inline constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Bytes of one code page to UTF-8, through a table of its 256 characters built at compile
// time: the bytes below 0x80 are ASCII in each, and a byte that the code page does not map
// is U+FFFD.
class TextDecoder {
public:
    explicit TextDecoder(CodePage cp = CodePage::Cp437);

    // bytes as UTF-8, appended to out. Control bytes stay control characters.
    void append(std::string& out, std::string_view bytes) const;
    std::string utf8(std::string_view bytes) const {
        std::string s;
        append(s, bytes);
        return s;
    }

    struct Char {
        std::array<char, 4> bytes;
        uint8_t size;
    };
    using Table = std::array<Char, 256>;

private:
    const Table* table_;
};

// The code point of the UTF-8 sequence at s[i], i moved past it; a byte that starts no whole,
// shortest-form sequence of a code point (surrogates excluded) is U+FFFD and i moves on by
// one.
char32_t next_code_point(std::string_view s, std::size_t& i);

// At most 60 characters of a text for a message, however long the text a reader was given:
// control characters and bytes that are no UTF-8 show as '?', and "..." marks a text cut
// short. Every message that quotes what it read (a cell, a key, a name, a line) quotes it so.
std::string excerpt(std::string_view text);
// The same cut for bytes of a run or plot file, which a TextDecoder shows later: a code page
// has one byte a character, so at most 60 bytes, and "..." for a text cut short.
std::string excerpt_bytes(std::string_view bytes);

// Characters XML 1.0 text cannot hold: the C0 controls other than tab, line feed and
// carriage return, and U+FFFE and U+FFFF.
inline bool xml_forbidden(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace pkdtool
