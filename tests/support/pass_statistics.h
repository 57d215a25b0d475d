// The statistics that every optimisation pass of a crunch hands the class
// list programme, kept as copies, for tests and benchmarks of the programme.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "crunch.h"
#include "optimize_internal.h"

// One list's statistics of one pass.
struct list_snapshot {
    std::string name;  // "pass P list L": L 0 is the length list, 1 to 3 the offset lists
    std::vector<int32_t> counts;
    std::vector<int32_t> penalties;  // empty for the length list
    int32_t class_limit;
    int32_t selector_mode;
};

// The arguments of class_list_optimize for the snapshot.
list_statistics list_snapshot_statistics(const list_snapshot& snapshot);

// Runs the optimisation passes of a crunch of `input` in its current order
// with the window and literal-run settings of `settings` (passes go on while
// the size shrinks, up to the pass limit) and copies the statistics of every
// list of every pass.
std::vector<list_snapshot> crunch_pass_statistics(byte_buffer* input, const crunch_settings* settings);
