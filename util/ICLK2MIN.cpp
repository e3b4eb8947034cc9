// MCLK and CLKM: clock values (DHHMM) and minute counts. C++ division truncates toward zero
// and the remainder takes the sign of the dividend, so every part of a negative value is
// negative too.
#include "util/ICLK2MIN.h"

namespace util {

int16_t MCLK(int32_t clock) {
    const int32_t minute = clock % 100;
    const int32_t hour = (clock % 10000) / 100;
    const int32_t day = clock / 10000;
    const int32_t total = day * 1440 + hour * 60 + minute;
    // The count is the low 16 bits of the 32-bit sum (221808 minutes give -32768).
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(total) & 0xFFFFU));
}

int32_t CLKM(int16_t minutes) {
    const int32_t m = minutes;
    const int32_t days = m / 1440;
    const int32_t rest = m - days * 1440;  // minutes within the day
    const int32_t hours = rest / 60;
    // rest = hours * 60 + minute of the hour, so hours * 40 + rest = hours * 100 + minute.
    return days * 10000 + hours * 40 + rest;
}

}  // namespace util
