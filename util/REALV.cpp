// REALV: up to 16 characters of text as a real, read as (F16.0) from the text
// right-justified in 16 blanks.
#include "recio/Records.h"
#include "recio/Text.h"
#include "util/PARSE0.h"
#include "util/Work16.h"

namespace util {

void REALV(bool& LERR, int16_t N, std::string_view STR, float& RVAL) {
    static constexpr char FMT[] = "(F16.0)";
    if (N < 1 || N > 16) {
        LERR = true;
        return;
    }
    // A lone decimal point is zero.
    if (N == 1 && !STR.empty() && STR[0] == '.') {
        RVAL = 0.0F;
        LERR = false;
        return;
    }
    const recio::Text<16> work = right_justified(N, STR);
    float value = 0.0F;
    LERR = recio::read_internal(work.view(), FMT, value) != 0;
    if (!LERR) RVAL = value;
}

}  // namespace util
