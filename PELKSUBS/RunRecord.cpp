#include "PELKSUBS/RunRecord.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstring>
#include <new>

namespace pelk {
namespace {

// The storage of the record deleted last, kept for the next (any thread's), marked
// unaddressable for the address sanitizer while it waits: a record used after its delete is
// reported as the allocator would report it.
std::atomic<void*> spare{nullptr};

}  // namespace

void* RunRecord::operator new(std::size_t size) {
    if (size == sizeof(RunRecord))
        if (void* p = spare.exchange(nullptr)) {
            ASAN_UNPOISON_MEMORY_REGION(p, size);
            return p;
        }
    return ::operator new(size);
}

void RunRecord::operator delete(void* p) noexcept {
    ASAN_POISON_MEMORY_REGION(p, sizeof(RunRecord));
    void* none = nullptr;
    if (spare.compare_exchange_strong(none, p)) return;
    ASAN_UNPOISON_MEMORY_REGION(p, sizeof(RunRecord));
    ::operator delete(p);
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
