// Whether a text is a well-formed XML document in UTF-8: every byte sequence a valid UTF-8
// character that XML allows, one root element, tags nested and closed by their own names,
// attributes quoted and not repeated, and every & the start of a known entity or a
// character reference. Comments, processing instructions (the declaration among them) and
// CDATA sections are read; a document type declaration is not allowed.
#pragma once

#include <string>
#include <string_view>

namespace fuzzing {

// Empty when the text is well-formed; otherwise what is wrong and the byte offset.
std::string xml_problem(std::string_view text);

}  // namespace fuzzing
