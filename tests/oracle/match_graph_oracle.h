// The straightforward list builder: every candidate of a position's chain in
// turn, the previous entry's bytes checked from the bottom up. The tests keep
// it as the oracle for the build's faster candidate walk.
#pragma once

#include "match_graph.h"

// A new list for `position` of a built graph, with entries from the graph's
// pool; the graph's own list is not changed.
const match* oracle_find_matches(match_graph* graph, int32_t position);
