/*
 * Compares names up to a zero byte, either bytes with bytes or decoded code page bytes with UTF-8.
 */
#include "tools/pkdtool/text/Names.h"

#include <string>

#include "recio/Text.h"

namespace pkdtool {

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           recio::same_ignoring_case(a.substr(0, a.find('\0')), b.substr(0, b.find('\0')));
}

bool same_name(const TextDecoder& text, std::string_view name, std::string_view typed) {
    const std::string shown = text.utf8(name.substr(0, name.find('\0')));
    // Otherwise a typed U+FFFD would match whatever byte the code page leaves unmapped.
    return shown.find(REPLACEMENT) == std::string::npos &&
           recio::same_ignoring_case(shown, typed.substr(0, typed.find('\0')));
}

}  // namespace pkdtool
