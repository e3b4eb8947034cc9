#include "PELKSUBS/RunRecord.h"

#include <cstring>

namespace pelk {

void reset(RunRecord& run) {
    // The start state is all zero bytes (padding included), and every member is trivially
    // copyable, so clearing the storage restores it without a temporary of the record's size.
    std::memset(static_cast<void*>(&run), 0, sizeof run);
}

}  // namespace pelk
