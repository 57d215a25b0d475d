// Times one pass of the list build and of the cheapest-path search, the
// production code beside the straightforward oracles the tests keep, on every
// file of the benchmark corpus (../shared/corpus, or the folder named by
// TARNVOLDE_CORPUS). Prints figures; checks only that both find paths of the
// same cost.
//
//   build/bench/oracle_compare [--window N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crunch_scope.h"
#include "crunch.h"
#include "crunch_internal.h"
#include "first_encoding.h"
#include "match_graph_oracle.h"
#include "optimal/optimize.h"
#include "search_oracle.h"
#include "test_support.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int32_t window = 4096;
    if (argc == 3 && strcmp(argv[1], "--window") == 0)
        window = atoi(argv[2]);
    const std::string folder = corpus_dir();
    if (folder.empty()) {
        fprintf(stderr, "oracle_compare: the benchmark corpus is absent (%s)\n", TARNVOLDE_CORPUS_DIR);
        return 1;
    }
    printf("%-28s %9s %10s %10s %8s %10s %10s %8s\n", "file", "bytes", "lists s", "oracle s", "speedup",
           "search s", "oracle s", "speedup");
    double totals[4] = {0, 0, 0, 0};
    for (const std::string& name : corpus_files()) {
        byte_buffer input = buffer_of(read_file(folder + "/" + name));
        reverse_bytes(byte_buffer_data(&input), byte_buffer_length(&input));

        auto start = std::chrono::steady_clock::now();
        match_graph graph;
        match_graph_build(test_crunch(), &graph, &input, window);
        const double build = seconds_since(start);
        // The oracle's lists, for every position of the same graph (their
        // entries go to the graph's pool and are freed with it).
        start = std::chrono::steady_clock::now();
        const oracle_chains chains = oracle_chains_build(&graph);
        for (int32_t i = 0; i < graph.size; ++i)
            oracle_find_matches(&graph, chains, i);
        const double oracle_build = seconds_since(start);

        encoding model;
        first_encoding_build(test_crunch(), &graph, &model);
        start = std::chrono::steady_clock::now();
        const double cost = search_buffer(test_crunch(), &graph, match_cost, &model, 0)->cost;
        const double search = seconds_since(start);
        start = std::chrono::steady_clock::now();
        const double oracle_cost = oracle_search_buffer(&graph, match_cost, &model, 0)->cost;
        const double oracle_search = seconds_since(start);
        if (cost != oracle_cost)
            printf("%s: the searches disagree (%.1f and %.1f bits)\n", name.c_str(), cost, oracle_cost);

        printf("%-28s %9d %10.3f %10.3f %7.1fx %10.3f %10.3f %7.1fx\n", name.c_str(), graph.size, build,
               oracle_build, oracle_build / std::max(build, 1e-6), search, oracle_search,
               oracle_search / std::max(search, 1e-6));
        fflush(stdout);
        totals[0] += build;
        totals[1] += oracle_build;
        totals[2] += search;
        totals[3] += oracle_search;
        encoding_free_tables(&model);
        match_graph_free(&graph);
        byte_buffer_release(&input);
    }
    printf("%-28s %9s %10.3f %10.3f %7.1fx %10.3f %10.3f %7.1fx\n", "total", "", totals[0], totals[1],
           totals[1] / std::max(totals[0], 1e-6), totals[2], totals[3], totals[3] / std::max(totals[2], 1e-6));
    return 0;
}
