#include "crunch.h"
#include "crunch_internal.h"

#include <cstdlib>
#include <limits>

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

// Phase 2: the optimisation passes. Returns the path of the last search; the
// encoding in force is the one that search used.
path_node* run_optimization_passes(const match_graph* graph, encoding* model,
                                   const crunch_settings* settings)
{
    int32_t pass = 1;
    log_printf(" pass %d: ", pass);
    log_printf("optimizing ..\n");
    graph_walk walk;
    graph_walk_init(graph, &walk);
    encoding_build(model, graph_walk_next, &walk);

    // No first size is too large to improve on: streams pass 10^8 bits.
    double best_size = std::numeric_limits<double>::infinity();
    for (;;) {
        path_node* path = search_buffer(graph, match_cost, model, settings->literal_runs);
        if (path == nullptr) {
            fatal_report(-1, FATAL_VIA_LOG, "error: search_buffer() returned NULL\n");
        }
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
        log_printf(" pass %d: optimizing ..\n", pass);
        path_walk steps;
        path_walk_init(path, &steps);
        encoding_build(model, path_walk_next, &steps);
    }
}

}  // namespace

void crunch_forward(byte_buffer* input, byte_buffer* output, const crunch_settings* settings)
{
    const int32_t start_length = byte_buffer_length(output);
    log_printf("\nPhase 1: Instrumenting file\n-----------------------------\n");
    log_printf(" Length of indata: %d bytes.\n", byte_buffer_length(input));
    match_graph graph;
    match_graph_build(&graph, input, settings->offset_limit);
    log_printf(" Instrumenting file, done.\n");

    encoding model;
    model.writer = nullptr;
    encoding_init(&model);
    log_printf("\nPhase 2: Calculating encoding\n-----------------------------\n");
    path_node* path = run_optimization_passes(&graph, &model, settings);
    log_printf(" Calculating encoding, done.\n");

    log_printf("\nPhase 3: Generating output file\n------------------------------\n");
    log_printf(" Encoding: %s\n", encoding_to_text(&model));
    write_crunched_stream(&graph, path, &model, match_cost, output);
    log_printf(" Length of crunched data: %d bytes.\n", byte_buffer_length(output) - start_length);

    encoding_free_tables(&model);
    match_graph_free(&graph);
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

void crunch_reversed(byte_buffer* input, byte_buffer* output, const crunch_settings* settings)
{
    log_settings(settings);
    reverse_bytes(byte_buffer_data(input), byte_buffer_length(input));
    const int32_t start_length = byte_buffer_length(output);
    crunch_forward(input, output, settings);
    reverse_bytes(byte_buffer_data(input), byte_buffer_length(input));
    reverse_bytes(byte_buffer_data(output) + start_length, byte_buffer_length(output) - start_length);
}
