// Encoding optimisation: chooses the four class lists of an encoding from the
// statistics of one match enumeration (the graph walk in the first pass, the
// path walk of the previous search afterwards), each list by a dynamic
// programme over (start value, class index).
#pragma once

#include <cstdint>

#include "match_graph.h"
#include "optimal/encoding.h"

// An enumeration's step function: the next match of `context`, or none. A
// walk ends at none or at a match of length 0; after its end it starts over.
typedef const match* (*match_enumerator)(void* context);

// Fills the empty lists of `model` (fresh from encoding_init) from two
// readings of the enumeration: the first counts lengths, the second offsets
// with the penalty of each match under the new length list. Lists with no
// counted match stay empty. Uses process-wide statistics: one build at a time.
void encoding_build(encoding* model, match_enumerator next, void* context);

// What a build hands class_list_optimize for one list.
struct list_statistics {
    const int32_t* counts;     // suffix counts: entry v, how many counted values are v or more
    const int32_t* penalties;  // suffix sums of give-up costs in bits, or none
    int32_t class_limit;
    int32_t selector_mode;
};

enum { BUILD_LISTS = 1 + OFFSET_LISTS };

// The statistics of the build's lists: the length list, then the offset
// lists for length 1, 2, 3 and more. They hold the last build's sums until
// the next build starts.
void encoding_build_statistics(list_statistics lists[BUILD_LISTS]);

// The cheapest class list for the suffix sums `counts` (entry v: how many
// counted values are v or more) with at most `class_limit` classes, each
// class's selector by `selector_mode` (-1 unary, else that many bits).
// `penalties` (suffix sums of the cost of leaving each value uncovered) may be
// none: then leaving values uncovered costs 100000000 bits. Returns records
// owned by the caller; none when nothing is counted.
value_class* class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                 int32_t selector_mode);

// The same with the code any processor of the architecture runs, where
// class_list_optimize takes wider vector code when the processor has it:
// for comparing the two.
value_class* class_list_optimize_portable(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                          int32_t selector_mode);
