// The chunk pool: packed items in chunks of just under 2 MiB, as many chunks
// as the handles can name, everything released at once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sys/resource.h>

#include "chunkpool.h"
#include "test_support.h"

namespace {

uint8_t* as_bytes(void* p)
{
    return static_cast<uint8_t*>(p);
}

TEST(Chunkpool, PrepareSizesChunksAsWholeItemsAndAllocatesNothing)
{
    struct Case {
        int32_t size;
        int32_t chunk_max;
        int32_t items;
    };
    const Case cases[] = {
        {1, 2097151, 2097151}, {8, 2097144, 262143}, {16, 2097136, 131071},
        {8192, 2088960, 255},  {2097151, 2097151, 1},
    };
    for (const Case& c : cases) {
        chunkpool pool;
        memset(&pool, 0x5A, sizeof pool);
        chunkpool_prepare(&pool, c.size);
        EXPECT_EQ(pool.chunk_size, c.size);
        EXPECT_EQ(pool.chunk_max, c.chunk_max) << c.size;
        EXPECT_EQ(pool.chunk_max / c.size, c.items) << c.size;
        EXPECT_EQ(pool.chunk, -1);
        EXPECT_EQ(pool.chunk_used, pool.chunk_max);
        // Nothing was allocated, so releasing must not touch the (garbage) chunk slots.
        chunkpool_release_all(&pool);
        EXPECT_EQ(pool.chunk, -1);
    }
}

TEST(Chunkpool, HandsOutPackedItemsAndOpensTheNextChunkWhenFull)
{
    struct Case {
        int32_t size;
        int32_t items_per_chunk;
    };
    for (const Case& c : {Case{8, 262143}, Case{16, 131071}}) {
        chunkpool pool;
        chunkpool_prepare(&pool, c.size);
        uint8_t* first = as_bytes(chunkpool_get(&pool));
        EXPECT_EQ(pool.chunk, 0);
        EXPECT_EQ(first, as_bytes(pool.chunks[0]));
        uint8_t* last = first;
        for (int32_t i = 1; i < c.items_per_chunk; ++i) {
            uint8_t* item = as_bytes(chunkpool_get(&pool));
            ASSERT_EQ(item, last + c.size) << "item " << i;
            last = item;
        }
        EXPECT_EQ(pool.chunk, 0);
        EXPECT_EQ(pool.chunk_used, pool.chunk_max);
        memset(first, 0xAB, static_cast<size_t>(pool.chunk_max));  // the whole chunk is ours

        uint8_t* opened = as_bytes(chunkpool_get(&pool));
        EXPECT_EQ(pool.chunk, 1);
        EXPECT_EQ(opened, as_bytes(pool.chunks[1]));
        EXPECT_EQ(pool.chunk_used, c.size);
        EXPECT_EQ(as_bytes(chunkpool_get(&pool)), opened + c.size);

        chunkpool_release_all(&pool);
        EXPECT_EQ(pool.chunk, -1);
        EXPECT_EQ(pool.chunk_size, -1);
        EXPECT_EQ(pool.chunk_max, -1);
        EXPECT_EQ(pool.chunk_used, -1);
    }
}

TEST(Chunkpool, ZeroedItemsAreZeroEvenInReusedMemory)
{
    // Dirty a pool's memory, give it back, and ask again: the heap is likely
    // to hand out the same blocks.
    for (int round = 0; round < 2; ++round) {
        chunkpool pool;
        chunkpool_prepare(&pool, 4096);
        for (int i = 0; i < 600; ++i) {
            uint8_t* item = as_bytes(round == 0 ? chunkpool_get(&pool) : chunkpool_get_zeroed(&pool));
            if (round == 0) {
                memset(item, 0xCD, 4096);
                continue;
            }
            for (int b = 0; b < 4096; ++b)
                ASSERT_EQ(item[b], 0) << "item " << i << " byte " << b;
        }
        EXPECT_EQ(pool.chunk, 1);  // 511 items per chunk
        chunkpool_release_all(&pool);
    }
}

TEST(Chunkpool, GrowsPastSixtyFourChunksAndHandlesNameEveryItem)
{
    chunkpool pool;
    chunkpool_prepare(&pool, 8);
    EXPECT_EQ(pool.handle_shift, 18);    // 262,143 items per chunk
    EXPECT_EQ(pool.chunk_limit, 16383);  // (16383 << 18 | 262142) + 1 still fits 32 bits
    std::vector<std::pair<uint32_t, void*>> samples;
    for (int64_t i = 0; i < int64_t{66} * 262143; ++i) {
        void* item = chunkpool_get(&pool);
        // The first and last items of every chunk, where an off-by-one in the
        // handle's fields would show.
        const int64_t in_chunk = i % 262143;
        if (in_chunk == 0 || in_chunk == 262142)
            samples.emplace_back(chunkpool_last_handle(&pool), item);
    }
    EXPECT_EQ(pool.chunk, 65);
    ASSERT_EQ(samples.size(), 132u);
    for (const auto& [handle, item] : samples)
        ASSERT_EQ(chunkpool_item(&pool, handle), item) << handle;
    EXPECT_EQ(samples.front().first, 1u);
    chunkpool_release_all(&pool);
    EXPECT_EQ(pool.chunks, nullptr);
}

TEST(ChunkpoolDeath, ARequestPastTheLastChunkHandlesCanNameReportsAndExits)
{
    chunkpool pool;
    chunkpool_prepare(&pool, 8);
    pool.chunk_limit = 2;  // as if the handles could name two chunks only
    for (int64_t i = 0; i < int64_t{2} * 262143; ++i)
        chunkpool_get(&pool);
    EXPECT_EXIT(
        {
            log_to_stderr();
            chunkpool_get(&pool);
        },
        ::testing::ExitedWithCode(255),
        "out of chunks in file \\.\\./\\.\\./src/chunkpool, line 81\n"
        "chunk_size 8\n"
        "chunk_max 2097144\n"
        "chunk 1\n");
    chunkpool_release_all(&pool);
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers reserve more address space than any limit here allows.
void limit_address_space(rlim_t bytes)
{
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

TEST(ChunkpoolDeath, MemoryThatRunsOutIsReportedAndEndsTheProcess)
{
    EXPECT_EXIT(
        {
            log_to_stderr();
            limit_address_space(rlim_t{256} << 20);
            chunkpool pool;
            chunkpool_prepare(&pool, 8);
            for (;;)
                chunkpool_get(&pool);
        },
        ::testing::ExitedWithCode(255), "out of memory error in file \\.\\./\\.\\./src/chunkpool, line 92\n");
}
#endif

}  // namespace
