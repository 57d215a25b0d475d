/*
 * Hands out items by advancing a byte offset through the newest chunk and opens another chunk when
 * the offset reaches the end. A prepared pool starts with the offset already at the end, so having
 * no chunk and having a full one are the same case; a pool emptied by an append returns to that
 * state. Growth reallocates only the array of chunk pointers, so items keep their addresses until
 * the chunks are freed.
 */
#include "chunkpool.h"

#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "log_channel.h"

// The pool's failure reports name the allocator's file and the line of each
// report, so that a report read in a log points at the failing request.
static const char* const POOL_FILE = "../../src/chunkpool";
enum { OUT_OF_CHUNKS_LINE = 81, OUT_OF_MEMORY_LINE = 92 };

void chunkpool_prepare(chunkpool* pool, int32_t size)
{
    pool->chunk_size = size;
    pool->chunk = -1;
    // Rounded down to whole items, so the offset lands exactly on the end and an equality test
    // suffices: size 8 gives 262143 * 8 = 2097144 bytes.
    pool->chunk_max = (CHUNKPOOL_CHUNK_LIMIT / size) * size;
    pool->chunk_used = pool->chunk_max;  // the first request opens a chunk
    int32_t shift = 0;
    // Finds the smallest shift that covers every index in a chunk; 262143 items need 18.
    while ((int64_t{1} << shift) < pool->chunk_max / size)
        shift += 1;
    pool->handle_shift = shift;
    // Handle = (chunk << shift | index) + 1 must stay below 2^32.
    const int64_t limit = (int64_t{1} << (32 - shift)) - 1;
    // The 1 taken off keeps the highest handle from wrapping to 0, which means none. One item per
    // chunk gives shift 0 and a limit above INT32_MAX, hence the clamp.
    pool->chunk_limit = limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit);
    pool->chunk_slots = 0;
    pool->chunks = nullptr;
}

static void out_of_memory()
{
    fatal_report(-1, FATAL_VIA_LOG, "out of memory error in file %s, line %d\n", POOL_FILE, OUT_OF_MEMORY_LINE);
}

// Makes room for one more chunk pointer, doubling the slot array.
static void grow_slots(chunkpool* pool)
{
    const int64_t wanted = pool->chunk_slots == 0 ? 64 : int64_t{pool->chunk_slots} * 2;
    // Callers have checked that another chunk is within the limit, so even the clamped count is
    // larger than the present one.
    const int32_t slots = wanted > pool->chunk_limit ? pool->chunk_limit : static_cast<int32_t>(wanted);
    void* grown = realloc(pool->chunks, sizeof(void*) * static_cast<size_t>(slots));
    if (grown == nullptr)
        out_of_memory();
    pool->chunks = static_cast<void**>(grown);
    pool->chunk_slots = slots;
}

void* chunkpool_get(chunkpool* pool)
{
    if (pool->chunk_used == pool->chunk_max) {
        if (pool->chunk + 1 >= pool->chunk_limit) {
            fatal_report(-1, FATAL_VIA_LOG,
                         "out of chunks in file %s, line %d\n"
                         "chunk_size %d\nchunk_max %d\nchunk %d\n",
                         POOL_FILE, OUT_OF_CHUNKS_LINE, pool->chunk_size, pool->chunk_max, pool->chunk);
        }
        if (pool->chunk + 1 == pool->chunk_slots)
            grow_slots(pool);
        void* block = malloc(static_cast<size_t>(pool->chunk_max));
        if (block == nullptr)
            out_of_memory();
        pool->chunk += 1;
        pool->chunks[pool->chunk] = block;
        pool->chunk_used = 0;
    }
    void* item = static_cast<uint8_t*>(pool->chunks[pool->chunk]) + pool->chunk_used;
    pool->chunk_used += pool->chunk_size;
    return item;
}

void* chunkpool_get_zeroed(chunkpool* pool)
{
    void* item = chunkpool_get(pool);
    memset(item, 0, static_cast<size_t>(pool->chunk_size));
    return item;
}

void chunkpool_append(chunkpool* into, chunkpool* from)
{
    // An empty source must not touch the destination's offset, or the room left in its current
    // chunk would be lost.
    if (from->chunk >= 0) {
        for (int32_t c = 0; c <= from->chunk; ++c) {
            if (into->chunk + 1 >= into->chunk_limit) {
                fatal_report(-1, FATAL_VIA_LOG,
                             "out of chunks in file %s, line %d\n"
                             "chunk_size %d\nchunk_max %d\nchunk %d\n",
                             POOL_FILE, OUT_OF_CHUNKS_LINE, into->chunk_size, into->chunk_max, into->chunk);
            }
            if (into->chunk + 1 == into->chunk_slots)
                grow_slots(into);
            into->chunk += 1;
            // Only the pointer is copied: the items stay where they are and the chunk now belongs
            // to the destination.
            into->chunks[into->chunk] = from->chunks[c];
        }
        // The source's last chunk is now the one in use, so its fill level applies; any room left
        // in the destination's former last chunk stays unused.
        into->chunk_used = from->chunk_used;
    }
    // Frees the pointer array alone, since its chunks have changed owner.
    free(from->chunks);
    from->chunks = nullptr;
    from->chunk_slots = 0;
    from->chunk = -1;
    from->chunk_used = from->chunk_max;
}

void chunkpool_release_all(chunkpool* pool)
{
    for (int32_t i = pool->chunk; i >= 0; --i)
        free(pool->chunks[i]);
    free(pool->chunks);
    pool->chunks = nullptr;
    pool->chunk_slots = 0;
    pool->chunk = -1;
    pool->chunk_size = -1;
    pool->chunk_max = -1;
    pool->chunk_used = -1;
}
