// How names of plot files, runs, site files and what a user types compare.
#pragma once

#include <string_view>

#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

// Names, sources and file names compare without regard to letter case, and as far as a
// zero byte (as C strings: what follows a zero byte is not compared).
bool same_text(std::string_view a, std::string_view b);

// A name of a plot file or a run (bytes of the code page text reads) against a name as the
// user types it or a results file's header holds it (UTF-8): the same when they are the same
// characters, ASCII letters without regard to letter case, as far as a zero byte. So with code
// page 437, "α-PINENE" names the block "\xE0-PINENE", and "\xE0-PINENE" as typed names none.
// A name with a byte the code page does not map is named by no text.
bool same_name(const TextDecoder& text, std::string_view name, std::string_view typed);

}  // namespace pkdtool
