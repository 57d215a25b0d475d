#include "crunch_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "fatal.h"
#include "optimal/optimize.h"

namespace {

// How many reports a phase gets at most, and how many steps may pass
// between two looks at the stop flag: a step of the slowest loop takes a few
// microseconds, so a look every 4096 steps keeps a stop well within a tenth
// of a second.
enum { PHASE_REPORTS = 256, LOOK_STEPS = 4096 };

}  // namespace

int32_t crunch_threads_for(int32_t requested)
{
    if (requested > 0)
        return requested;
#if defined(__linux__)
    // The cores this process may run on (a `taskset` narrows them), not
    // every core of the machine.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

crunch_context* crunch_context_create(const crunch_settings* settings)
{
    crunch_context* context = static_cast<crunch_context*>(calloc(1, sizeof(crunch_context)));
    if (context != nullptr)
        context->statistics = encoding_statistics_create();
    if (context == nullptr || context->statistics == nullptr)
        fatal_report(1, FATAL_VIA_STDERR, "error, can't allocate the crunch's working state\n");
    context->nodes.steps = nullptr;
    context->nodes.capacity = 0;
    context->nodes.costs = nullptr;
    context->nodes.ring = 0;
    context->nodes.path = {nullptr, 0.0};
    context->threads = settings != nullptr ? crunch_threads_for(settings->threads) : 1;
    context->stop = settings != nullptr ? settings->stop : nullptr;
    context->progress = settings != nullptr ? settings->progress : nullptr;
    context->progress_context = settings != nullptr ? settings->progress_context : nullptr;
    context->stopped = false;
    crunch_context_phase(context, "", 0);
    return context;
}

void crunch_context_free(crunch_context* context)
{
    if (context == nullptr)
        return;
    encoding_statistics_free(context->statistics);
    path_node_store_release(&context->nodes);
    free(context);
}

void crunch_context_phase(crunch_context* context, const char* phase, int64_t total)
{
    snprintf(context->phase, sizeof context->phase, "%s", phase);
    context->total = total;
    context->next_report = 0;
    context->next_look = 0;
    if (phase[0] != 0)
        crunch_context_look(context, 0);
}

bool crunch_context_stopped(crunch_context* context)
{
    if (!context->stopped && context->stop != nullptr && context->stop->load(std::memory_order_relaxed))
        context->stopped = true;
    return context->stopped;
}

bool crunch_context_look(crunch_context* context, int64_t done)
{
    if (crunch_context_stopped(context))
        return true;
    if (context->progress != nullptr && done >= context->next_report) {
        const int64_t shown = done < context->total ? done : context->total;
        context->progress(context->progress_context, context->phase, shown, context->total);
        // The next report is due at the next multiple of a 256th of the
        // total, and at the total itself; none after that.
        const int64_t every = context->total / PHASE_REPORTS + 1;
        context->next_report =
            shown >= context->total ? INT64_MAX : std::min((done / every + 1) * every, context->total);
    }
    int64_t next = done + LOOK_STEPS;
    if (context->progress != nullptr && context->next_report < next)
        next = context->next_report;
    context->next_look = next;
    return false;
}
