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

struct path_node {
    int32_t position;     // the path from here covers position .. n - 1
    match step;           // the step taken from here; length 0 for the end node
    uint32_t offset_sum;  // sum of the offsets from here to the end; breaks ties
    double cost;          // bits from here to the end of the data: whole bits, exact
    path_node* link;      // the node at position + step.length; none for the end node
};

// The nodes of the searches of one crunch: one node per position and the
// end node, reused by every search of the crunch.
struct path_node_store {
    path_node* nodes;
    size_t capacity;  // nodes allocated
};

void path_node_store_release(path_node_store* store);

// Searches the cheapest path through `graph` with `cost` pricing every step
// under `model` (which must have no writer attached). `literal_runs` lets the
// path use literal runs. Returns the node at position 0; its cost is the
// path's total in bits. Returns none only when the crunch's stop flag was
// seen set.
//
// The nodes live in the crunch's node store, which every call overwrites: a
// path is valid until the next call with the same context.
path_node* search_buffer(crunch_context* crunch, const match_graph* graph, match_cost_fn cost,
                         const encoding* model, int literal_runs);

// Hands out the steps of a path in increasing position, then the end node's
// step (length 0, the end marker), then starts over with the first step.
struct path_walk {
    path_node* start;
    path_node* current;
};

void path_walk_init(path_node* path, path_walk* walk);

// The next step, or none for a walk over no path. `walk` is a path_walk; the
// signature is that of an enumeration step function.
const match* path_walk_next(void* walk);
