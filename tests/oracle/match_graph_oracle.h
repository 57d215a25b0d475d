// The straightforward list builder: the same-byte chains built position by
// position with their two passes of marks, and every candidate of a
// position's chain in turn, the previous entry's bytes checked from the
// bottom up. The tests keep it as the oracle for the build's faster chains
// and candidate walk.
#pragma once

#include <vector>

#include "match_graph.h"

// Per position, the next chained position of the same byte above it, or -1
// (also for a position with no chain entry).
struct oracle_chains {
    std::vector<int32_t> up;
};

// The chains of a built graph's data and run counts.
oracle_chains oracle_chains_build(const match_graph* graph);

// A new list for `position` of a built graph, with entries from the graph's
// pool; the graph's own list is not changed.
const match* oracle_find_matches(match_graph* graph, const oracle_chains& chains, int32_t position);
