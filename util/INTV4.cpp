// INTV4: up to 16 characters of text as a 32-bit integer, read as (I16) from the text
// right-justified in 16 blanks.
#include "recio/Records.h"
#include "recio/Text.h"
#include "util/PARSE0.h"
#include "util/Work16.h"

namespace util {

void INTV4(bool& LERR, int16_t N, std::string_view STR, int32_t& IVAL) {
    static constexpr char FMT[] = "(I16)";
    if (N < 1 || N > 16) {
        LERR = true;
        return;
    }
    const recio::Text<16> work = right_justified(N, STR);
    int32_t value = 0;
    LERR = recio::read_internal(work.view(), FMT, value) != 0;
    if (!LERR) IVAL = value;
}

}  // namespace util
