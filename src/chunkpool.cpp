/*
 * Hands out fixed-size items by advancing an offset through large malloc'd blocks, opening another
 * block when the current one is full. The item size must be set first; items are not freed singly
 * but stay valid until the whole pool is released. Handles pack block index and offset into 32
 * bits.
 */
#include "chunkpool.h"

#include <cstdlib>
#include <cstring>

#include "log_channel.h"

// The pool's failure reports name this file and line the way its users have
// always seen them.
static const char* const POOL_FILE = "../../src/chunkpool";
enum { OUT_OF_CHUNKS_LINE = 81, OUT_OF_MEMORY_LINE = 92 };

void chunkpool_prepare(chunkpool* pool, int32_t size)
{
    pool->chunk_size = size;
    pool->chunk = -1;
    // Rounded down to whole items so that chunk_used meets chunk_max exactly, as the equality test
    // in chunkpool_get needs: size 24 gives 87381 items, 2097144 bytes.
    pool->chunk_max = (CHUNKPOOL_CHUNK_LIMIT / size) * size;
    pool->chunk_used = pool->chunk_max;  // the first request opens a chunk
}

void* chunkpool_get(chunkpool* pool)
{
    if (pool->chunk_used == pool->chunk_max) {
        if (pool->chunk == CHUNKPOOL_CHUNKS - 1) {
            log_printf("out of chunks in file %s, line %d\n", POOL_FILE, OUT_OF_CHUNKS_LINE);
            log_printf("chunk_size %d\n", pool->chunk_size);
            log_printf("chunk_max %d\n", pool->chunk_max);
            log_printf("chunk %d\n", pool->chunk);
            exit(-1);
        }
        void* block = malloc(static_cast<size_t>(pool->chunk_max));
        if (block == nullptr) {
            log_printf("out of memory error in file %s, line %d\n", POOL_FILE, OUT_OF_MEMORY_LINE);
            exit(-1);
        }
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

uint32_t chunkpool_handle(const chunkpool* pool, const void* item)
{
    if (item == nullptr)
        return 0;
    const uint8_t* byte = static_cast<const uint8_t*>(item);
    // Most items asked about are recent: look in the newest chunk first.
    for (int32_t c = pool->chunk; c >= 0; --c) {
        const uint8_t* start = static_cast<const uint8_t*>(pool->chunks[c]);
        // The offset stays below 2^21, so the chunk index fits above it, and the added 1 keeps 0
        // free for none: chunk 2, offset 48 gives 4194353.
        if (byte >= start && byte < start + pool->chunk_max)
            return (static_cast<uint32_t>(c) << 21 | static_cast<uint32_t>(byte - start)) + 1;
    }
    return 0;
}

void chunkpool_release_all(chunkpool* pool)
{
    for (int32_t i = pool->chunk; i >= 0; --i)
        free(pool->chunks[i]);
    // With `chunk` back at -1, a second release frees nothing.
    pool->chunk = -1;
    pool->chunk_size = -1;
    pool->chunk_max = -1;
    pool->chunk_used = -1;
}
