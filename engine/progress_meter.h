// A 64-cell text progress bar drawn through the log channel for a count that
// falls from a start value to an end value: first a frame of empty cells,
// then one label character per cell as the count falls.
#pragma once

#include <cstdint>

enum { PROGRESS_CELLS = 64 };

struct progress_meter {
    const char* label;  // characters shown in the cells, over and over; not owned
    float scale;        // cells per unit of the count; negative, the count falls
    int32_t offset;     // added to a count before scaling
    int32_t drawn;      // cells drawn; -1 while the frame is not drawn
};

// Prepares a bar for a count running from `start` down to `end`. Draws
// nothing. A bar whose start equals its end never draws anything.
void progress_meter_start(progress_meter* meter, const char* label, int32_t start, int32_t end);

// Draws whatever is due for the count `value`.
void progress_meter_step(progress_meter* meter, int32_t value);
