/*
 * Replays a crunch's passes and copies the statistics behind each encoding. The match graph gives
 * a first encoding, which counts as pass 1; each later pass searches with the current model, then
 * rebuilds the model from the path found. Statistics are read through the crunch context straight
 * after the build they belong to.
 */
#include "pass_statistics.h"

#include <limits>

#include "crunch_scope.h"
#include "first_encoding.h"
#include "optimize_internal.h"
#include "match_graph.h"
#include "search.h"

namespace {

// Copies the statistics of the build just done.
void snapshot_build(crunch_context* crunch, int32_t pass, std::vector<list_snapshot>* snapshots)
{
    enum { VALUES = STATISTICS_VALUES };
    list_statistics lists[BUILD_LISTS];
    encoding_build_statistics(crunch->statistics, lists);
    for (int list = 0; list < BUILD_LISTS; ++list) {
        list_snapshot snapshot;
        snapshot.name = "pass " + std::to_string(pass) + " list " + std::to_string(list);
        // Copied by value, so the snapshots don't depend on the crunch context, which goes when
        // the function returns.
        snapshot.counts.assign(lists[list].counts, lists[list].counts + VALUES);
        if (lists[list].penalties != nullptr)
            snapshot.penalties.assign(lists[list].penalties, lists[list].penalties + VALUES);
        snapshot.class_limit = lists[list].class_limit;
        snapshot.selector_mode = lists[list].selector_mode;
        snapshots->push_back(std::move(snapshot));
    }
}

}  // namespace

list_statistics list_snapshot_statistics(const list_snapshot& snapshot)
{
    // The result borrows the snapshot's arrays, so the snapshot must outlive it unchanged. Empty
    // penalties turn back into null.
    return {snapshot.counts.data(), snapshot.penalties.empty() ? nullptr : snapshot.penalties.data(),
            snapshot.class_limit, snapshot.selector_mode};
}

std::vector<list_snapshot> crunch_pass_statistics(byte_buffer* input, const crunch_settings* settings)
{
    std::vector<list_snapshot> snapshots;
    CrunchScope crunch;
    match_graph graph;
    match_graph_build(crunch.Get(), &graph, input, settings->offset_limit);
    encoding model;
    first_encoding_build(crunch.Get(), &graph, &model);
    snapshot_build(crunch.Get(), 1, &snapshots);

    double best_size = std::numeric_limits<double>::infinity();
    for (int32_t pass = 2; pass <= settings->pass_limit; ++pass) {
        const search_path* path = search_buffer(crunch.Get(), &graph, match_cost, &model, settings->literal_runs);
        // Equal cost stops the loop too, and a pass stopped here leaves no snapshot.
        if (path == nullptr || !(path->cost < best_size))
            break;
        best_size = path->cost;
        // The search has just priced with these tables, so they go only now.
        encoding_free_tables(&model);
        encoding_init(&model);
        path_walk steps;
        path_walk_init(path, &steps);
        encoding_build(crunch.Get(), &model, path_walk_next, &steps);
        snapshot_build(crunch.Get(), pass, &snapshots);
    }
    encoding_free_tables(&model);
    match_graph_free(&graph);
    return snapshots;
}
