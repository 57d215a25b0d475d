// The match graph's building blocks, for its build and for the tests that
// make lists by hand. Not part of the graph's interface.
#pragma once

#include <cstdint>

#include "match_graph.h"

// Takes a match from the pool (a length above 65535 is stored as 65535),
// links it in front of the list whose head is `head` (a handle, 0 for an
// empty list) and returns the handle of the new head. A length of 0 ends the
// process.
uint32_t match_push(match_graph* graph, uint32_t head, int32_t length, int32_t offset);
