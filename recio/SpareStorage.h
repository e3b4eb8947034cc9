// The storage of a large object kept from its delete for the next new of its type.
#pragma once

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace recio {

// One block of sizeof(T) bytes: the storage of the object of type T deleted last (any
// thread's), kept for the next, so that a process making such objects one after another
// maps and faults in their pages once. The block is marked unaddressable for the address
// sanitizer while it waits: an object used after its delete is reported as the allocator
// would report it. For T's own operator new and delete.
template <class T>
class SpareStorage {
public:
    static void* take(std::size_t size) {
        if (size == sizeof(T))
            if (void* p = spare_.exchange(nullptr)) {
                ASAN_UNPOISON_MEMORY_REGION(p, size);
                return p;
            }
        return ::operator new(size);
    }

    static void give(void* p) noexcept {
        ASAN_POISON_MEMORY_REGION(p, sizeof(T));
        void* none = nullptr;
        if (spare_.compare_exchange_strong(none, p)) return;
        ASAN_UNPOISON_MEMORY_REGION(p, sizeof(T));
        ::operator delete(p);
    }

private:
    static inline std::atomic<void*> spare_{nullptr};
};

}  // namespace recio
