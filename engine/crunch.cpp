#include "crunch.h"
#include "crunch_internal.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "crunch_context.h"
#include "log_channel.h"
#include "optimal/optimize.h"
#include "stream_writer.h"
#include "fatal.h"

crunch_settings crunch_settings_default()
{
    crunch_settings settings;
    settings.start_encoding = nullptr;
    settings.pass_limit = 65535;
    settings.offset_limit = 4096;
    settings.literal_runs = 0;
    settings.threads = 0;
    settings.stop = nullptr;
    settings.progress = nullptr;
    settings.progress_context = nullptr;
    return settings;
}

void reverse_bytes(uint8_t* first, int32_t count)
{
    for (int32_t low = 0, high = count - 1; low < high; ++low, --high) {
        const uint8_t swapped = first[low];
        first[low] = first[high];
        first[high] = swapped;
    }
}

namespace {

// The phase of pass `pass`, counting the positions of its search.
void begin_pass(crunch_context* crunch, int32_t pass, int32_t n)
{
    char phase[16];
    snprintf(phase, sizeof phase, "Pass %d", static_cast<int>(pass));
    crunch_context_phase(crunch, phase, n);
}

// Phase 2: the optimisation passes. Returns the path of the last search; the
// encoding in force is the one that search used. None when the crunch was
// stopped.
const search_path* run_optimization_passes(crunch_context* crunch, const match_graph* graph, encoding* model,
                                           const crunch_settings* settings)
{
    int32_t pass = 1;
    begin_pass(crunch, pass, graph->size);
    log_printf(" pass %d: ", pass);
    log_printf("optimizing ..\n");
    graph_walk walk;
    graph_walk_init(graph, &walk);
    encoding_build(crunch, model, graph_walk_next, &walk);

    // No first size is too large to improve on: streams pass 10^8 bits.
    double best_size = std::numeric_limits<double>::infinity();
    for (;;) {
        if (crunch_context_stopped(crunch))
            return nullptr;
        const search_path* path = search_buffer(crunch, graph, match_cost, model, settings->literal_runs);
        if (path == nullptr)
            return nullptr;
        const double size = path->cost;
        // Truncated in 64 bits: a size of more than 2^31 bits must not overflow.
        log_printf("  size %0.1f bits ~%lld bytes\n", size,
                   (static_cast<long long>(size) + 7) / 8);
        // Passes go on only while the size strictly shrinks; the last path
        // found is written, with the encoding it was searched with.
        if (!(size < best_size))
            return path;
        best_size = size;
        pass += 1;
        if (pass > settings->pass_limit)
            return path;

        encoding_free_tables(model);
        encoding_init(model);
        begin_pass(crunch, pass, graph->size);
        log_printf(" pass %d: optimizing ..\n", pass);
        path_walk steps;
        path_walk_init(path, &steps);
        encoding_build(crunch, model, path_walk_next, &steps);
    }
}

// The three phases with the crunch's context; false when stopped, the
// output then holding an unfinished stream for the caller to drop.
bool crunch_phases(crunch_context* crunch, byte_buffer* input, byte_buffer* output,
                   const crunch_settings* settings)
{
    const int32_t start_length = byte_buffer_length(output);
    const int32_t n = byte_buffer_length(input);
    log_printf("\nPhase 1: Instrumenting file\n-----------------------------\n");
    log_printf(" Length of indata: %d bytes.\n", n);
    crunch_context_phase(crunch, "Instrumenting file", n);
    match_graph graph;
    bool done = match_graph_build(crunch, &graph, input, settings->offset_limit);
    encoding model;
    model.writer = nullptr;
    encoding_init(&model);
    const search_path* path = nullptr;
    if (done) {
        match_graph_release_run_after(&graph);
        log_printf(" Instrumenting file, done.\n");
        log_printf("\nPhase 2: Calculating encoding\n-----------------------------\n");
        path = run_optimization_passes(crunch, &graph, &model, settings);
        done = path != nullptr;
    }
    if (done) {
        log_printf(" Calculating encoding, done.\n");
        log_printf("\nPhase 3: Generating output file\n------------------------------\n");
        log_printf(" Encoding: %s\n", encoding_to_text(&model, &crunch->text));
        crunch_context_phase(crunch, "Generating output file", n);
        done = write_crunched_stream(crunch, &graph, path, &model, match_cost, output);
    }
    if (done)
        log_printf(" Length of crunched data: %d bytes.\n", byte_buffer_length(output) - start_length);
    encoding_free_tables(&model);
    match_graph_free(&graph);
    return done;
}

}  // namespace

crunch_result crunch_forward(byte_buffer* input, byte_buffer* output, const crunch_settings* settings)
{
    const int32_t start_length = byte_buffer_length(output);
    crunch_context* crunch = crunch_context_create(settings);
    const bool done = crunch_phases(crunch, input, output, settings);
    crunch_context_free(crunch);
    if (done)
        return CRUNCH_DONE;
    // Whatever a stopped crunch appended goes; the bytes before stay.
    output->length = start_length;
    return CRUNCH_STOPPED;
}

// States the settings on a line of their own when they are not the split
// job's, so that a log tells which stream it made.
static void log_settings(const crunch_settings* settings)
{
    const crunch_settings defaults = crunch_settings_default();
    if (settings->offset_limit == defaults.offset_limit && settings->literal_runs == defaults.literal_runs &&
        settings->pass_limit == defaults.pass_limit)
        return;
    log_printf("Settings: window %d bytes, literal runs %s, pass limit %d\n", settings->offset_limit,
               settings->literal_runs ? "on" : "off", settings->pass_limit);
}

crunch_result crunch_reversed(byte_buffer* input, byte_buffer* output, const crunch_settings* settings)
{
    log_settings(settings);
    reverse_bytes(byte_buffer_data(input), byte_buffer_length(input));
    const int32_t start_length = byte_buffer_length(output);
    const crunch_result result = crunch_forward(input, output, settings);
    reverse_bytes(byte_buffer_data(input), byte_buffer_length(input));
    reverse_bytes(byte_buffer_data(output) + start_length, byte_buffer_length(output) - start_length);
    return result;
}
