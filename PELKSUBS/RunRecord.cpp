#include "PELKSUBS/RunRecord.h"

#include <cstring>

#include "recio/SpareStorage.h"

namespace pelk {

void* RunRecord::operator new(std::size_t size) {
    return recio::SpareStorage<RunRecord>::take(size);
}

void RunRecord::operator delete(void* p) noexcept {
    recio::SpareStorage<RunRecord>::give(p);
}

void reset(RunRecord& run) {
    // The start state is all zero bytes (padding included), and every member is trivially
    // copyable, so clearing the storage restores it without a temporary of the record's size.
    std::memset(static_cast<void*>(&run), 0, sizeof run);
}

int16_t instrument_id(const RunRecord& run, int16_t c) {
    const int16_t i = run.CHANTAB.CHINST(c);
    if (i < 0 || i > MAXINST) return 0;
    return run.INSTTAB.INSTID(i);
}

}  // namespace pelk
