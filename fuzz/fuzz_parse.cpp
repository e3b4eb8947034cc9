// The tokenizer family and the typed-field routines on arbitrary lines and field numbers.
// The input's first bytes choose the calls: an optional delimiter set (mode -1 / -2 / -3
// from the rest of the line), the scan length N and mode of the scan, then a field number
// for each routine; the remaining bytes are the line. Results must stay within the
// destination and the scan record within its tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "util/PARSE0.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    int16_t i16() { return static_cast<int16_t>(byte() | (byte() << 8)); }
    std::string_view rest() const { return {reinterpret_cast<const char*>(p_), left_}; }

private:
    const uint8_t* p_;
    std::size_t left_;
};

// Field numbers mostly near the fields a scan records, sometimes anything at all.
int16_t field_number(Input& in) {
    const uint8_t b = in.byte();
    return b < 240 ? static_cast<int16_t>(b % 32 - 2) : in.i16();
}

void check_state() {
    const util::ParseState& s = util::parse_state();
    if (s.NFLD < 0 || s.NFLD > util::MAXFIELDS || s.NFLD > s.MAXFLD)
        fuzzing::violation("field count outside the scan's limit", s.NFLD);
    if (s.NSCAN > util::MAXSCAN) fuzzing::violation("scan length above 250", s.NSCAN);
    if (s.NDELIM < 0 || s.NDELIM > util::MAXDELIM)
        fuzzing::violation("delimiter count outside 0..8", s.NDELIM);
}

void check_length(int16_t lout, int16_t ldest) {
    if (lout < 0 || lout > ldest) fuzzing::violation("result length outside the destination", lout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    const uint8_t setup = in.byte();
    int16_t n_delims = static_cast<int16_t>(in.byte() % 12);
    int16_t n = in.i16();
    if ((setup & 0x80) == 0) n = static_cast<int16_t>(static_cast<uint16_t>(n) % 300);
    const int16_t mode = static_cast<int16_t>(static_cast<int8_t>(in.byte()));
    const int16_t f1 = field_number(in), f2 = field_number(in), f3 = field_number(in);
    const int16_t f4 = field_number(in), f5 = field_number(in), f6 = field_number(in);
    const int16_t ldest = static_cast<int16_t>(in.byte() % 100);
    const int16_t nv = static_cast<int16_t>(in.byte() % 20);
    const std::string_view line = in.rest();

    if ((setup & 3) == 0) util::reset_tokenizer();
    if ((setup & 0x0C) != 0) {
        const int16_t delim_mode = static_cast<int16_t>(-((setup >> 2) & 3));
        util::PARSE0(n_delims, line, delim_mode);
        check_state();
    }
    util::PARSE0(n, line, mode);
    check_state();

    char dest[100];
    int16_t lout = -1;
    util::PARSE1(line, ldest, lout, dest, f1);
    check_length(lout, ldest);
    lout = -1;
    util::PARSE2(line, ldest, lout, dest, f2);
    check_length(lout, ldest);
    recio::Text<8> t8;
    util::PARSE1(line, lout, t8, f3);
    check_length(lout, 8);

    bool lerr = false;
    int16_t iv = 0;
    int32_t iv4 = 0;
    float rv = 0;
    util::PARSEI(line, lerr, iv, f4);
    util::PARSI4(line, lerr, iv4, f5);
    util::PARSER(line, lerr, rv, f6);
    util::PARSI2(line, lerr, -1, iv, f4);
    util::PARSR2(line, lerr, -1.0f, rv, f5);
    util::INTV(lerr, nv, line, iv);
    util::INTV4(lerr, nv, line, iv4);
    util::REALV(lerr, nv, line, rv);
    check_state();
    return 0;
}
