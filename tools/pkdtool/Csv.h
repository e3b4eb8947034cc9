// Comma-separated values as RFC 4180 has them: fields separated by commas, a field that
// holds a comma, a quote or a line end is quoted and its quotes doubled; records end with
// CR LF (a lone LF or CR is taken as a record end on input too).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/PkdWriter.h"

namespace pkdtool {

// A text built up in the bytes that write_whole takes, so that a large output is never
// copied once more before it is written.
class OutText {
public:
    OutText& operator+=(std::string_view s) {
        if (b_.size() - n_ < s.size()) grow(s.size());
        if (!s.empty()) std::memcpy(b_.data() + n_, s.data(), s.size());
        n_ += s.size();
        return *this;
    }
    OutText& operator+=(char c) {
        if (b_.size() == n_) grow(1);
        b_[n_++] = static_cast<uint8_t>(c);
        return *this;
    }
    void reserve(std::size_t n) {
        if (n > b_.size()) b_.resize(n);
    }
    void clear() { n_ = 0; }
    std::size_t size() const { return n_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(b_.data()), n_}; }
    // The bytes, cut to the text.
    const pelk::Bytes& bytes() {
        b_.resize(n_);
        return b_;
    }

private:
    // The buffer is kept at its full size and filled from the front.
    void grow(std::size_t more) { b_.resize(std::max(2 * b_.size(), n_ + more + 256)); }
    pelk::Bytes b_;
    std::size_t n_ = 0;
};

// Output: each appends to one growing text.
void csv_text(OutText& out, std::string_view field);
void csv_int(OutText& out, long v);
// The shortest decimal form that reads back as the same 4-byte real.
void csv_real(OutText& out, float v);
inline void csv_end(OutText& out) {
    out += "\r\n";
}

// Input: the records of a text, each with the line its first field starts on. Empty lines
// are no records. A record with an unclosed quote or text after a closing quote carries
// an error and no fields.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
    std::string error;
};
std::vector<CsvRecord> csv_records(std::string_view text);

// A number field: optional blanks around a decimal number (sign, digits, point, exponent).
bool csv_number(std::string_view field, double& v);

}  // namespace pkdtool
