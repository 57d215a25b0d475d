// The crunch driver: the cruncher's entry point. Phase 1 builds the match
// graph, Phase 2 alternates encoding optimisation and cheapest-path search
// while the estimated size shrinks, Phase 3 writes the stream.
#pragma once

#include <cstdint>

#include "byte_buffer.h"
#include "match_graph.h"
#include "optimal/encoding.h"
#include "search.h"

struct crunch_settings {
    const char* start_encoding;  // an encoding text to start from; none: build from the graph
    int32_t pass_limit;          // highest pass number that may run (1 to 65535)
    int32_t offset_limit;        // largest match offset considered (1 to 65535)
    int32_t literal_runs;        // non-zero lets the search use literal runs
};

// The settings of the split job: no start encoding, 65535 passes, offsets up
// to 4096 (a streaming decoder's window), no literal runs.
crunch_settings crunch_settings_default();

// Crunches `input` backwards: its bytes are reversed for the crunch and
// restored before the call returns, and the stream appended to `output` is
// reversed, so that a reader decodes it front to back into the data in its
// natural order. Bytes already in `output` stay untouched. Settings other
// than the split job's are stated on a log line of their own first.
void crunch_reversed(byte_buffer* input, byte_buffer* output, const crunch_settings* settings);
