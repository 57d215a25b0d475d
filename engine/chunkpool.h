// Allocator of fixed-size items carved from chunks of just under 2 MiB, all
// released at once. The match graph's records come from a pool: each
// allocation is a pointer bump, and the whole graph goes with one free per
// chunk.
//
// A pool grows as far as memory and its 32-bit handles allow: with 8-byte
// items that is 16,383 chunks, about 32 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

enum { CHUNKPOOL_CHUNK_LIMIT = 0x1FFFFF };

struct chunkpool {
    int32_t chunk_size;    // bytes per item
    int32_t chunk;         // index of the chunk in use; -1 before the first
    int32_t chunk_used;    // bytes of the chunk in use handed out
    int32_t chunk_max;     // bytes per chunk: a multiple of chunk_size
    int32_t handle_shift;  // bits that hold an item's index within its chunk in a handle
    int32_t chunk_limit;   // the most chunks that handles can name
    int32_t chunk_slots;   // length of `chunks`
    void** chunks;         // the chunks in the order they were allocated; grows
};

// Prepares the pool for items of `size` bytes (1 to CHUNKPOOL_CHUNK_LIMIT).
// Allocates nothing.
void chunkpool_prepare(chunkpool* pool, int32_t size);

// Returns `chunk_size` uninitialised bytes. When the handles can name no
// further chunk, or memory for a chunk cannot be had, the pool reports
// through the log channel and ends the process with status -1.
void* chunkpool_get(chunkpool* pool);

// As chunkpool_get, with the item filled with zero bytes.
void* chunkpool_get_zeroed(chunkpool* pool);

// 32-bit handles name items in half the space of a pointer: 0 is none.
// chunkpool_last_handle gives the handle of the item handed out last (the
// pool must have handed one out), chunkpool_item the item of a handle.
inline uint32_t chunkpool_last_handle(const chunkpool* pool)
{
    const uint32_t index = static_cast<uint32_t>(pool->chunk_used / pool->chunk_size - 1);
    return (static_cast<uint32_t>(pool->chunk) << pool->handle_shift | index) + 1;
}

inline void* chunkpool_item(const chunkpool* pool, uint32_t handle)
{
    const uint32_t place = handle - 1;
    const uint32_t index = place & ((uint32_t{1} << pool->handle_shift) - 1);
    return static_cast<uint8_t*>(pool->chunks[place >> pool->handle_shift]) +
           static_cast<size_t>(index) * static_cast<size_t>(pool->chunk_size);
}

// The number to add to a handle of another pool of the same item size once
// that pool has been appended to `pool` (chunkpool_append).
inline uint32_t chunkpool_next_base(const chunkpool* pool)
{
    return static_cast<uint32_t>(pool->chunk + 1) << pool->handle_shift;
}

// Moves every chunk of `from` (same item size) behind those of `into`: an
// item of `from` then has its handle plus chunkpool_next_base(into) as it
// was before the call, and further items come after `from`'s last. `from`
// is left released. Past the chunks that handles can name, the pool reports
// as chunkpool_get does and ends the process.
void chunkpool_append(chunkpool* into, chunkpool* from);

// Frees every chunk, the last allocated first. The pool must be prepared
// again before further use.
void chunkpool_release_all(chunkpool* pool);
