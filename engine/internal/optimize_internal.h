// The optimiser's statistics and its programme's portable code, for the
// tests and benchmarks that look inside a build. Not part of the optimiser's
// interface.
#pragma once

#include <cstdint>

#include "optimal/encoding.h"
#include "optimal/optimize.h"

enum { STATISTICS_VALUES = 65536 };

// The sums of one build. Counters and sums are signed 32-bit values that may
// wrap; every wrap is done in unsigned arithmetic so that it is a defined
// two's-complement wrap.
struct encoding_statistics {
    int32_t length_counts[STATISTICS_VALUES];
    int32_t offset_counts[OFFSET_LISTS][STATISTICS_VALUES];
    int32_t offset_penalties[OFFSET_LISTS][STATISTICS_VALUES];
    // The largest value each array holds an entry for (0 when none): a
    // length, and an offset per row (the penalties of a row reach as far as
    // its counts).
    int32_t length_top;
    int32_t offset_top[OFFSET_LISTS];
};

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
void encoding_build_statistics(encoding_statistics* statistics, list_statistics lists[BUILD_LISTS]);

// The same with the code any processor of the architecture runs, where
// class_list_optimize takes wider vector code when the processor has it:
// for comparing the two.
value_class* class_list_optimize_portable(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                          int32_t selector_mode);
