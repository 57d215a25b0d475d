#include "progress_meter.h"

#include <cstring>

#include "log_channel.h"

void progress_meter_start(progress_meter* meter, const char* label, int32_t start, int32_t end)
{
    meter->label = label;
    meter->offset = -start;
    if (start == end) {
        // Nothing to measure: count the bar as complete so that no step draws,
        // not even the frame (the scale would divide by zero).
        meter->scale = 0.0f;
        meter->drawn = PROGRESS_CELLS;
        return;
    }
    meter->scale = static_cast<float>(PROGRESS_CELLS) / static_cast<float>(end - start);
    meter->drawn = -1;
}

void progress_meter_step(progress_meter* meter, int32_t value)
{
    const float product = static_cast<float>(value + meter->offset) * meter->scale;
    const int32_t due = static_cast<int32_t>(static_cast<double>(product) + 0.5);
    const size_t label_length = strlen(meter->label);
    while (meter->drawn < due) {
        if (meter->drawn == -1) {
            // The space flag on %s changes nothing in the text (printf
            // ignores it there); it is part of the frame's format, which
            // sinks receive as it is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
            log_printf("  % *s]\r [", PROGRESS_CELLS, "");
#pragma GCC diagnostic pop
        } else
            log_printf("%c", meter->label[static_cast<size_t>(meter->drawn) % label_length]);
        meter->drawn += 1;
    }
}
