// The cheapest-path search: for one encoding, the cheapest cover of the whole
// data by literals, matches of every listed length, run matches and (when
// switched on) literal runs; a dynamic programme from the end of the data
// down to position 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match_graph.h"
#include "optimal/encoding.h"

struct crunch_context;

// The step a node takes: a literal (offset 0, length 1), a literal run
// (offset 0, longer), a run match (offset 1) or a match; length 0 for the end
// node and for a node no step reached.
struct path_step {
    uint16_t offset;
    uint16_t length;
};

// What the search weighs of a node besides its step.
struct path_cost {
    double cost;          // bits from here to the end of the data: whole bits, exact
    uint32_t offset_sum;  // sum of the offsets from here to the end; breaks ties
};

// A path the search found: the path takes steps[0], then the step of the
// position that step's length above, and so on up to the end node's step, of
// length 0.
struct search_path {
    const path_step* steps;
    double cost;  // the path's total in bits
};

// The nodes of the searches of one crunch, reused by every search: the step
// of every position and the end node, and the costs of the nodes the search
// may still read, in a ring (see search.cpp).
struct path_node_store {
    path_step* steps;
    size_t capacity;  // steps allocated
    path_cost* costs;
    size_t ring;      // costs allocated: a power of two
    search_path path;
};

void path_node_store_release(path_node_store* store);

// Searches the cheapest path through `graph` with `cost` pricing every step
// under `model` (which must have no writer attached). `literal_runs` lets the
// path use literal runs. Returns the path from position 0. Returns none only
// when the crunch's stop flag was seen set.
//
// The path lives in the crunch's node store, which every call overwrites: a
// path is valid until the next call with the same context.
const search_path* search_buffer(crunch_context* crunch, const match_graph* graph, match_cost_fn cost,
                                 const encoding* model, int literal_runs);

// Hands out the steps of a path in increasing position, then the end node's
// step (length 0, the end marker), then starts over with the first step.
struct path_walk {
    const path_step* steps;  // none: a walk over no path
    int32_t position;        // of the step handed out next
    match step;              // the step handed out last
};

void path_walk_init(const search_path* path, path_walk* walk);

// The next step, or none for a walk over no path. `walk` is a path_walk; the
// signature is that of an enumeration step function.
const match* path_walk_next(void* walk);
