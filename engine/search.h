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

// A node of the search, one per position: the node of position k is element
// k of its search's nodes, so neither its position nor the node its step
// leads to needs storing (see path_node_link).
struct path_node {
    double cost;          // bits from here to the end of the data: whole bits, exact
    uint32_t offset_sum;  // sum of the offsets from here to the end; breaks ties
    path_step step;       // the step taken from here
};

// The node at this node's position + its step's length; none for the end node.
inline const path_node* path_node_link(const path_node* node)
{
    return node->step.length != 0 ? node + node->step.length : nullptr;
}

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
    const path_node* start;
    const path_node* current;
    match step;  // the step handed out last
};

void path_walk_init(const path_node* path, path_walk* walk);

// The next step, or none for a walk over no path. `walk` is a path_walk; the
// signature is that of an enumeration step function.
const match* path_walk_next(void* walk);
