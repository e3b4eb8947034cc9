#include "tools/pkdtool/text/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "tools/pkdtool/text/Messages.h"
#include "tools/pkdtool/text/Utf8.h"

namespace pkdtool {
namespace {

const char* iconv_name(CodePage cp) {
    switch (cp) {
        case CodePage::Latin1:
            return "ISO-8859-1";
        case CodePage::Cp1252:
            return "CP1252";
        case CodePage::Cp437:
            break;
    }
    return "IBM437";
}

void set(TextDecoder::Char& c, std::string_view s) {
    c.size = static_cast<uint8_t>(s.size());
    std::memcpy(c.bytes.data(), s.data(), s.size());
}

// Each byte on its own through the converter: a byte it refuses (or turns into more than
// one code point's UTF-8) is U+FFFD.
TextDecoder::Table make_table(CodePage cp) {
    TextDecoder::Table t{};
    iconv_t cd = iconv_open("UTF-8", iconv_name(cp));
    // iconv_open's failure is (iconv_t)-1: a pointer of all bits set.
    if (reinterpret_cast<std::uintptr_t>(cd) == ~std::uintptr_t{0}) {
        const int e = errno;
        message(std::string("code page ") + iconv_name(cp),
                std::string("the C library cannot convert it (") + std::strerror(e) +
                    "): bytes 0x80 to 0xFF are shown as U+FFFD");
        for (std::size_t b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            set(t[b], b < 0x80 ? std::string_view(&c, 1) : REPLACEMENT);
        }
        return t;
    }
    for (std::size_t b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        std::array<char, 8> out{};
        char* ip = &in;
        char* op = out.data();
        std::size_t il = 1, ol = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
        const std::string_view got(out.data(), static_cast<std::size_t>(op - out.data()));
        std::size_t i = 0;
        const bool one = r != static_cast<std::size_t>(-1) && il == 0 && !got.empty() &&
                         next_code_point(got, i) != 0xFFFD && i == got.size();
        set(t[b], one ? got : REPLACEMENT);
    }
    iconv_close(cd);
    return t;
}

const TextDecoder::Table& table_of(CodePage cp) {
    static const TextDecoder::Table cp437 = make_table(CodePage::Cp437);
    if (cp == CodePage::Cp437) return cp437;
    static const TextDecoder::Table latin1 = make_table(CodePage::Latin1);
    if (cp == CodePage::Latin1) return latin1;
    static const TextDecoder::Table cp1252 = make_table(CodePage::Cp1252);
    return cp1252;
}

}  // namespace

std::optional<CodePage> code_page_named(std::string_view name) {
    if (name == "cp437") return CodePage::Cp437;
    if (name == "latin1") return CodePage::Latin1;
    if (name == "cp1252") return CodePage::Cp1252;
    return std::nullopt;
}

TextDecoder::TextDecoder(CodePage cp) : table_(&table_of(cp)), ascii_as_is_(true) {
    for (std::size_t b = 0; b < 0x80; ++b)
        ascii_as_is_ &= (*table_)[b].size == 1 && (*table_)[b].bytes[0] == static_cast<char>(b);
}

void TextDecoder::append(std::string& out, std::string_view bytes) const {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (ascii_as_is_) {
            std::size_t e = i;
            while (e < bytes.size() && static_cast<unsigned char>(bytes[e]) < 0x80) ++e;
            out.append(bytes, i, e - i);
            if ((i = e) == bytes.size()) break;
        }
        const Char& c = (*table_)[static_cast<unsigned char>(bytes[i++])];
        out.append(c.bytes.data(), c.size);
    }
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
    uint32_t c = 0;
    const std::size_t n = decode_utf8(s, i, c);
    i += n == 0 ? 1 : n;
    return n == 0 ? 0xFFFD : c;
}

namespace {
constexpr std::size_t EXCERPT = 60;  // characters a message quotes
}  // namespace

std::string excerpt(std::string_view text) {
    constexpr std::size_t MAX = EXCERPT;
    std::string out;
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < MAX; ++shown) {
        const std::size_t at = i;
        const char32_t c = next_code_point(text, i);
        if (c < 0x20 || c == 0x7F || (c == 0xFFFD && i == at + 1))
            out.push_back('?');
        else
            out.append(text.substr(at, i - at));
    }
    if (i < text.size()) out += "...";
    return out;
}

std::string excerpt_bytes(std::string_view bytes) {
    if (bytes.size() <= EXCERPT) return std::string(bytes);
    return std::string(bytes.substr(0, EXCERPT)) + "...";
}

}  // namespace pkdtool
