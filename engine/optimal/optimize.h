// Encoding optimisation: chooses the four class lists of an encoding from the
// statistics of one match enumeration (the graph walk in the first pass, the
// path walk of the previous search afterwards), each list by a dynamic
// programme over (start value, class index).
#pragma once

#include <cstdint>

#include "match_graph.h"
#include "optimal/encoding.h"

struct crunch_context;
struct encoding_statistics;

// The optimiser's statistics for a crunch's context: none when memory is short.
encoding_statistics* encoding_statistics_create();
void encoding_statistics_free(encoding_statistics* statistics);

// An enumeration's step function: the next match of `context`, or none. A
// walk ends at none or at a match of length 0; after its end it starts over.
typedef const match* (*match_enumerator)(void* context);

// Fills the empty lists of `model` (fresh from encoding_init) from two
// readings of the enumeration: the first counts lengths, the second offsets
// with the penalty of each match under the new length list. Lists with no
// counted match stay empty. The sums are kept in the crunch's statistics
// until the next build. A stop seen between two lists ends the build early,
// its lists unfinished.
void encoding_build(crunch_context* crunch, encoding* model, match_enumerator next, void* context);

// The cheapest class list for the suffix sums `counts` (entry v: how many
// counted values are v or more) with at most `class_limit` classes, each
// class's selector by `selector_mode` (-1 unary, else that many bits).
// `penalties` (suffix sums of the cost of leaving each value uncovered) may be
// none: then leaving values uncovered costs the impossible cost. Returns records
// owned by the caller; none when nothing is counted.
value_class* class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                 int32_t selector_mode);

