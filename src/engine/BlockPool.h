// Storage for the large per-object blocks (action, death): a world creates thousands of
// them and frees them all when it ends. Freed blocks are kept for the next ones and new
// ones come in chunks, instead of one heap call each. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// With AddressSanitizer the blocks come from the heap one by one, so that it still sees
// every overrun, use after free and leak of a block.
#if defined(__SANITIZE_ADDRESS__)
#define QV_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_BLOCKS_FROM_HEAP 1
#endif
#endif

template <std::size_t Size, std::size_t Align> class BlockPool {
public:
    static constexpr std::size_t kChunkBlocks = 64;

    // An uninitialised block of Size bytes aligned to Align; the last one freed first.
    void* Allocate() {
        if (!m_pFree) AddChunk();
        Slot* slot = m_pFree;
        m_pFree = slot->next;
        return slot->bytes;
    }

    void Free(void* block) {
        if (!block) return;
        Slot* slot = static_cast<Slot*>(block);
        slot->next = m_pFree;
        m_pFree = slot;
    }

    std::size_t Chunks() const { return m_Chunks.size(); }

private:
    union Slot {
        Slot* next;
        alignas(Align) unsigned char bytes[Size];
    };

    void AddChunk() {
        std::unique_ptr<Slot[]> chunk(new Slot[kChunkBlocks]);
        for (std::size_t i = kChunkBlocks; i-- > 0;) Free(chunk[i].bytes);
        m_Chunks.push_back(std::move(chunk));
    }

    Slot* m_pFree = nullptr;
    std::vector<std::unique_ptr<Slot[]>> m_Chunks;
};

// The pool of one block type, never destroyed: records freed while the program ends
// still give their blocks back to it.
template <class Block> BlockPool<sizeof(Block), alignof(Block)>& PoolOf() {
    static auto* pool = new BlockPool<sizeof(Block), alignof(Block)>;
    return *pool;
}

template <class Block> void* AllocateBlock(std::size_t size) {
#ifdef QV_BLOCKS_FROM_HEAP
    return ::operator new(size);
#else
    (void)size;
    return PoolOf<Block>().Allocate();
#endif
}

template <class Block> void FreeBlock(void* block) {
#ifdef QV_BLOCKS_FROM_HEAP
    ::operator delete(block);
#else
    PoolOf<Block>().Free(block);
#endif
}
