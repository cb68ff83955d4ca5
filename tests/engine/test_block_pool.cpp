// The pool of the large per-object blocks: blocks are distinct, aligned and whole, come
// in chunks, and freed ones are given out again before a new chunk is taken.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/BlockPool.h"

TEST(BlockPool, FreedBlocksAreGivenOutAgainBeforeANewChunk) {
    using Pool = BlockPool<100, 16>;
    Pool pool;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < Pool::kChunkBlocks + 1; ++i) blocks.push_back(pool.Allocate());
    EXPECT_EQ(pool.Chunks(), 2u);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (void* block : blocks) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        std::memset(block, 0xAB, 100); // every byte of each block is its own
    }
    pool.Free(blocks[3]);
    pool.Free(blocks[7]);
    pool.Free(nullptr);
    EXPECT_EQ(pool.Allocate(), blocks[7]);
    EXPECT_EQ(pool.Allocate(), blocks[3]);
    EXPECT_EQ(pool.Chunks(), 2u);
}
