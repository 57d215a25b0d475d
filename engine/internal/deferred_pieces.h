// The search's long pieces: a list entry's lengths that share one price,
// offered to all their targets at once and applied only when the search
// reaches each target, in time that does not grow with the piece's length.
// The proof that this gives the one-length-at-a-time result is in
// deferred_pieces.cpp. For the search; not part of its interface.
#pragma once

#include <cstdint>
#include <vector>

#include "search_steps.h"

// Pieces of at most this many lengths are applied at once.
enum { DIRECT_LENGTHS = 32 };

// A long piece: every target from `source` - lo down to `lowest_target` is
// offered a step with this score and offset sum.
struct deferred_step {
    double score;
    uint32_t offset_sum;
    int32_t source;
    int32_t lowest_target;
    uint32_t serial;  // changes whenever the record is reused
    uint16_t offset;
    uint16_t family;  // piece index within its offset
    int32_t queue;    // the queue it joined
    int32_t next;     // next piece in its bucket, then behind it in its queue; or -1
    int32_t prev;     // ahead of it in its queue, or -1
};

// The pieces of one family in rising key order.
struct piece_queue {
    int32_t front;
    int32_t back;
};

// A queue front as the heap holds it: its key, copied, and the piece.
struct heap_entry {
    double score;
    int32_t source;
    uint32_t offset_sum;
    int32_t piece;
    uint32_t serial;
};

// The deferred pieces of one search.
struct deferred_pieces {
    std::vector<deferred_step> steps;
    std::vector<int32_t> free_steps;    // records to reuse
    std::vector<int32_t> buckets;       // by highest target, in a ring
    std::vector<int32_t> family_queue;  // per offset and piece: its current queue, or -1
    std::vector<piece_queue> queues;
    std::vector<heap_entry> heap;
    size_t pieces_per_offset;
};

// Ready for a search whose entries have offsets up to `offset_limit`, each
// with `pieces_per_offset` pieces (families).
void deferred_pieces_init(deferred_pieces* d, int32_t offset_limit, size_t pieces_per_offset);

// Offers the lengths lo .. hi of one entry (offset `offset`, piece index
// `piece`) from node p: at once to every target when the piece is short or
// may not wait (its offset has no family), else deferred.
void deferred_pieces_offer(deferred_pieces* d, const search_nodes* nodes, int32_t p, uint16_t offset, int piece,
                           int32_t lo, int32_t hi, double score, uint32_t offset_sum, bool may_wait);

// Lets node p take the best deferred step whose targets include p.
void deferred_pieces_resolve(deferred_pieces* d, const search_nodes* nodes, int32_t p);
