// The straightforward cheapest-path search, written from the search's rules
// rather than from its code: every length of every listed match tried one at
// a time, priced anew each time; the run match of a node taken from the
// cheapest node of its run piece, found by that definition; the literal run
// counted from positions. It is slow on long matches and lives in the tests
// only, as the oracle the production search must agree with node for node.
#pragma once

#include "search.h"

// Same contract as search_buffer (never stops), with its own node store,
// kept until the next call.
path_node* oracle_search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
                                int literal_runs);
