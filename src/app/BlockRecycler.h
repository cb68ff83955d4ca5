// Freed blocks of one type kept for the next of its kind. A world load creates a few
// large blocks per object by the thousand and leaving the world frees them all again;
// taking them back from a list costs less than a trip through the heap's bins. The
// list is never given back: it holds at most the most blocks that lived at once.
//
// A type opts in with
//     static void* operator new(size_t size) { return BlockRecycler<T>::Take(size); }
//     static void operator delete(void* block, size_t size) { BlockRecycler<T>::Give(block, size); }
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QV_RECYCLER_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define QV_RECYCLER_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define QV_RECYCLER_POISON(block, size) ((void)(block), (void)(size))
#define QV_RECYCLER_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

template <class T> class BlockRecycler {
public:
    static void* Take(size_t size) {
        std::vector<void*>& blocks = Kept();
        if (size != sizeof(T) || blocks.empty()) return ::operator new(size);
        void* block = blocks.back();
        blocks.pop_back();
        QV_RECYCLER_UNPOISON(block, sizeof(T));
        return block;
    }

    // A kept block reads as freed memory under AddressSanitizer until it is taken again.
    static void Give(void* block, size_t size) noexcept {
        if (!block) return;
        if (size == sizeof(T)) {
            try {
                Kept().push_back(block);
                QV_RECYCLER_POISON(block, sizeof(T));
                return;
            } catch (const std::bad_alloc&) {
                // no room to keep it: back to the heap
            }
        }
        ::operator delete(block);
    }

private:
    // Never destroyed, so that blocks freed by other static objects' destructors still
    // find it, and kept blocks stay reachable for the leak checker.
    static std::vector<void*>& Kept() {
        static auto* blocks = new std::vector<void*>;
        return *blocks;
    }
};
