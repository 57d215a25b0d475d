// The crunch driver: the cruncher's entry point. Phase 1 builds the match
// graph, Phase 2 alternates encoding optimisation and cheapest-path search
// while the estimated size shrinks, Phase 3 writes the stream.
#pragma once

#include <atomic>
#include <cstdint>

#include "byte_buffer.h"
#include "match_graph.h"
#include "optimal/encoding.h"
#include "search.h"

// Told the phase of a crunch and how far it has come: `phase` is
// "Instrumenting file" (the list build), "Pass N" (N the pass number; `done`
// and `total` count positions of that pass's search) or "Generating output
// file". `done` rises from 0 to `total` within a phase; called from the
// crunching thread at most a few hundred times per phase.
typedef void (*crunch_progress_fn)(void* context, const char* phase, int64_t done, int64_t total);

enum crunch_result { CRUNCH_DONE = 0, CRUNCH_STOPPED = 1 };

struct crunch_settings {
    const char* start_encoding;  // an encoding text to start from; none: build from the graph
    int32_t pass_limit;          // highest pass number that may run (1 to 65535)
    int32_t offset_limit;        // largest match offset considered (1 to 65535)
    int32_t literal_runs;        // non-zero lets the search use literal runs
    int32_t threads;                 // threads for the parallel stages; 0: one per core
    const std::atomic<bool>* stop;   // set from another thread to end the crunch at a
                                     // safe point; null: never stops
    crunch_progress_fn progress;     // may be null
    void* progress_context;          // handed to `progress`
};

// The settings of the split job: no start encoding, 65535 passes, offsets up
// to 4096 (a streaming decoder's window), no literal runs, one thread per
// core, no stop flag, no progress callback.
crunch_settings crunch_settings_default();

// Crunches `input` backwards: its bytes are reversed for the crunch and
// restored before the call returns, and the stream appended to `output` is
// reversed, so that a reader decodes it front to back into the data in its
// natural order. Bytes already in `output` stay untouched. Settings other
// than the split job's are stated on a log line of their own first.
//
// When `settings->stop` is set during the call, the crunch ends within about
// a tenth of a second: everything it allocated is freed, the input is
// restored, `output` is left as it was before the call, nothing further is
// logged, and the result is CRUNCH_STOPPED. Otherwise CRUNCH_DONE.
crunch_result crunch_reversed(byte_buffer* input, byte_buffer* output, const crunch_settings* settings);
