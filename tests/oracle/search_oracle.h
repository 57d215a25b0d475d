// The straightforward cheapest-path search: one candidate at a time, every
// length of every listed match, in the order the search's rules are stated.
// It is slow on long matches and lives in the tests only, as the oracle the
// production search must agree with node for node.
#pragma once

#include "search.h"

// Same contract as search_buffer, with its own node store.
path_node* oracle_search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
                                int literal_runs);
