// The straightforward cheapest-path search, written from the search's rules
// rather than from its code: every length of every listed match tried one at
// a time, priced anew each time; the run match of a node taken from the
// cheapest node of its run piece, found by that definition; the literal run
// counted from positions. It is slow on long matches and lives in the tests
// only, as the oracle the production search must agree with node for node.
#pragma once

#include <vector>

#include "search.h"

struct crunch_context;

// A node of a search as the tests compare them: its cost, offset sum and
// step; element k of a search's nodes is the node of position k.
struct path_node {
    double cost;
    uint32_t offset_sum;
    path_step step;
};

// The node at this node's position + its step's length; none for the end node.
inline const path_node* path_node_link(const path_node* node)
{
    return node->step.length != 0 ? node + node->step.length : nullptr;
}

// The nodes of the oracle's search (it never stops), positions 0 to n, kept
// until the next call.
path_node* oracle_search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
                                int literal_runs);

// The nodes, positions 0 to n, that the last search_buffer of `crunch` left;
// none when the data is longer than the search's ring of costs, which then
// kept the costs of the last nodes only.
std::vector<path_node> search_buffer_nodes(const crunch_context* crunch, int32_t n);
