// Format constants that must build (CASE 0) and malformed ones that must not: each of the
// other cases is compiled on its own and the build is expected to fail with the message
// that names the fault.
#include <cstdint>

#include "recio/Records.h"

int16_t statement(int16_t v) {
#if CASE == 0
    return recio::write(1, recio::format<"('#XMAX',I6)">, v) + recio::write(1, "(I6)", v);
#elif CASE == 1
    return recio::write(1, recio::format<"('#XMAX',I)">, v);
#elif CASE == 2
    return recio::write(1, recio::format<"(((((((((((I1)))))))))))">, v);
#elif CASE == 3
    return recio::write(1, "('#XMAX,I6)", v);
#elif CASE == 4
    recio::Text<8> t;
    return recio::read(1, recio::format<"(A8,1X,A0)">, t);
#endif
}
