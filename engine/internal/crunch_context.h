// The working state of one crunch, created and freed by the crunch driver:
// the stores every pass reuses (the optimiser's statistics, the search's
// node store, the encoding's text) and what the long loops consult (the stop
// flag and the progress callback). Nothing of a crunch lives at file scope,
// so crunches on different threads never meet, and freeing the context gives
// back everything a crunch kept between its phases.
#pragma once

#include <atomic>
#include <cstdint>

#include "crunch.h"
#include "optimal/encoding.h"
#include "search.h"

struct encoding_statistics;

struct crunch_context {
    encoding_statistics* statistics;  // the optimiser's sums, overwritten by every build
    path_node_store nodes;            // the search's nodes, reused by every pass
    encoding_text text;               // the encoding's text form
    int32_t threads;                  // threads the parallel stages may use, at least 1
    const std::atomic<bool>* stop;    // none: never stops
    crunch_progress_fn progress;      // none: nobody is told
    void* progress_context;
    bool stopped;                     // the stop flag was seen set
    // The phase being reported and when to look again.
    char phase[32];
    int64_t total;
    int64_t next_report;  // `done` at which the callback is called next
    int64_t next_look;    // `done` at which the stop flag and the callback are next looked at
};

// A context for a crunch with the threads, stop flag and progress callback of
// `settings` (none: one thread, never stops, nobody told).
crunch_context* crunch_context_create(const crunch_settings* settings);

// Releases the context and every store it holds.
void crunch_context_free(crunch_context* context);

// Starts a phase of `total` steps: the callback is told `done` 0.
void crunch_context_phase(crunch_context* context, const char* phase, int64_t total);

// The slow side of crunch_context_poll.
bool crunch_context_look(crunch_context* context, int64_t done);

// Called by a long loop with the steps done so far in the phase: tells the
// callback when a report is due and returns true once the crunch is to stop.
// Cheap between looks: a loop may call it on every step.
inline bool crunch_context_poll(crunch_context* context, int64_t done)
{
    return done >= context->next_look ? crunch_context_look(context, done) : context->stopped;
}

// True once the stop flag has been seen set (or is set now).
bool crunch_context_stopped(crunch_context* context);

// The threads the parallel stages may use for `settings->threads`: the
// number given, or one per core for 0.
int32_t crunch_threads_for(int32_t requested);
