// Comma-separated values as RFC 4180 has them: fields separated by commas, a field that
// holds a comma, a quote or a line end is quoted and its quotes doubled; records end with
// CR LF (a lone LF or CR is taken as a record end on input too).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/pkdtool/io/OutputBuffer.h"

namespace pkdtool {

// Output: each appends to one growing text.
void csv_text(OutputBuffer& out, std::string_view field);
void csv_int(OutputBuffer& out, long v);
// The shortest decimal form that reads back as the same 4-byte real.
void csv_real(OutputBuffer& out, float v);
inline void csv_end(OutputBuffer& out) {
    out += "\r\n";
}

// Input: the records of a text, each with the line its first field starts on. Empty lines
// are no records; a UTF-8 byte-order mark at the start of the text is passed over. A record with an
// unclosed quote or text after a closing quote carries an error and no fields.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
    std::string error;
};
// At most max_fields fields in all are taken: when the text holds more, the records end
// before the record that passes the limit, and over is set.
std::vector<CsvRecord> csv_records(std::string_view text);
std::vector<CsvRecord> csv_records(std::string_view text, std::size_t max_fields, bool& over);

// A number field: optional blanks and tabs around a decimal number (sign, digits, point,
// exponent), read as the nearest double (Decimal.h).
bool csv_number(std::string_view field, double& v);

}  // namespace pkdtool
