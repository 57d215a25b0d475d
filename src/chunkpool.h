// Allocator of fixed-size items carved from at most 64 chunks of just under
// 2 MiB, all released at once. Match records, the optimiser's working class
// records and the radix tree's nodes come from pools: each allocation is a
// pointer bump, and a whole phase's records go with at most 64 frees.
#pragma once

#include <cstdint>

enum { CHUNKPOOL_CHUNKS = 64, CHUNKPOOL_CHUNK_LIMIT = 0x1FFFFF };

struct chunkpool {
    int32_t chunk_size;  // bytes per item
    int32_t chunk;       // index of the chunk in use; -1 before the first
    int32_t chunk_used;  // bytes of the chunk in use handed out
    int32_t chunk_max;   // bytes per chunk: a multiple of chunk_size
    void* chunks[CHUNKPOOL_CHUNKS];
};

// Prepares the pool for items of `size` bytes (1 to CHUNKPOOL_CHUNK_LIMIT).
// Allocates nothing.
void chunkpool_prepare(chunkpool* pool, int32_t size);

// Returns `chunk_size` uninitialised bytes. When all 64 chunks are full, or a
// chunk cannot be allocated, the pool reports through the log channel and
// ends the process with status -1.
void* chunkpool_get(chunkpool* pool);

// As chunkpool_get, with the item filled with zero bytes.
void* chunkpool_get_zeroed(chunkpool* pool);

// 32-bit handles name items in half the space of a pointer: 0 is none.
// chunkpool_handle gives the handle of an item the pool handed out,
// chunkpool_item the item of a handle.
uint32_t chunkpool_handle(const chunkpool* pool, const void* item);

inline void* chunkpool_item(const chunkpool* pool, uint32_t handle)
{
    const uint32_t place = handle - 1;
    return static_cast<uint8_t*>(pool->chunks[place >> 21]) + (place & 0x1FFFFF);
}

// Frees every chunk, the last allocated first. The pool must be prepared
// again before further use.
void chunkpool_release_all(chunkpool* pool);
