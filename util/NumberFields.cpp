// INTV, INTV4 and REALV: up to 16 characters of text as a number. The first N (1..16)
// characters are placed at the end of 16 blanks, so the blanks stand before the number
// (characters beyond the end of STR count as blanks), and that work text is read with
// (I16) for the integers and (F16.0) for the real. On an error the value is left as it was.
#include "recio/Records.h"
#include "recio/Text.h"
#include "util/PARSE0.h"

namespace util {
namespace {

template <class T, class Format>
void convert(bool& LERR, int16_t N, std::string_view STR, T& VAL, Format fmt) {
    if (N < 1 || N > 16) {
        LERR = true;
        return;
    }
    recio::Text<16> work;
    for (int16_t k = 1; k <= N; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        work(16 - N + k) = i < STR.size() ? STR[i] : ' ';
    }
    T value{};
    LERR = recio::read_internal(work.view(), fmt, value) != 0;
    if (!LERR) VAL = value;
}

constexpr auto INTEGER = recio::format<"(I16)">;
constexpr auto REAL = recio::format<"(F16.0)">;

}  // namespace

void INTV(bool& LERR, int16_t N, std::string_view STR, int16_t& IVAL) {
    convert(LERR, N, STR, IVAL, INTEGER);
}

void INTV4(bool& LERR, int16_t N, std::string_view STR, int32_t& IVAL) {
    convert(LERR, N, STR, IVAL, INTEGER);
}

void REALV(bool& LERR, int16_t N, std::string_view STR, float& RVAL) {
    // A lone decimal point is zero.
    if (N == 1 && !STR.empty() && STR[0] == '.') {
        RVAL = 0.0F;
        LERR = false;
        return;
    }
    convert(LERR, N, STR, RVAL, REAL);
}

}  // namespace util
