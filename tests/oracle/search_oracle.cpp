#include "search_oracle.h"

#include <cstring>
#include <vector>

#include "crunch_context.h"
#include "log_channel.h"
#include "progress_meter.h"

namespace {

// The oracle's nodes, kept for the caller until the next call.
std::vector<path_node> s_oracle_nodes;

float price(match_cost_fn cost, const encoding* model, int32_t offset, int32_t length)
{
    const match step = {static_cast<uint16_t>(offset), static_cast<uint16_t>(length), 0};
    return cost(&step, model);
}

// Node `to` takes the step of `length` from the node `length` above it.
void reach(std::vector<path_node>& nodes, int32_t to, int32_t offset, int32_t length, uint32_t offset_sum,
           double score)
{
    path_node& target = nodes[static_cast<size_t>(to)];
    target.step = {static_cast<uint16_t>(offset), static_cast<uint16_t>(length)};
    target.offset_sum = offset_sum;
    target.cost = score;
}

// The run piece of a position: the highest position of the stretch of
// equal bytes (at most 65536 of them) that holds it.
int32_t piece_top(const match_graph* graph, int32_t position)
{
    return position + graph->run_after[position];
}

}  // namespace

path_node* oracle_search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
                                int literal_runs)
{
    const int32_t n = graph->size;
    progress_meter meter;
    progress_meter_start(&meter, "finding.cheapest.path.", n + 1, 0);
    s_oracle_nodes.assign(static_cast<size_t>(n) + 1, path_node{});
    std::vector<path_node>& nodes = s_oracle_nodes;

    // The literal-run start, as a position.
    int32_t literal_start = n;
    // The run piece being crossed (its top position) and, of its nodes seen so
    // far that have an equal byte below, the one whose way down to the bottom
    // of the piece is cheapest, the lowest of equals; -1 for none.
    int32_t piece = -1;
    int32_t cheapest = -1;
    double cheapest_key = 0;

    for (int32_t p = n; p > 0; --p) {
        const match* list = match_graph_matches(graph, p - 1);
        if (list == nullptr) {
            log_printf("No matches at len %d.\n", p);
            break;
        }
        path_node& node = nodes[static_cast<size_t>(p)];

        if (literal_runs) {
            const path_node& start = nodes[static_cast<size_t>(literal_start)];
            const int32_t count = literal_start - p;
            // The start moves down to p once a run from it cannot pay off
            // any more (exactly, without rounding) or would be too long.
            if (start.cost + 8.0 * count > node.cost || count > 65535) {
                literal_start = p;
            } else {
                const double score = start.cost + (8.0 * count + 35);
                if (node.cost > score)
                    reach(nodes, p, 0, count, start.offset_sum, score);
            }
        }

        // The run match into p comes from the cheapest node of p's run piece
        // at or above p.
        if (piece_top(graph, p) != piece) {
            piece = piece_top(graph, p);
            cheapest = -1;
        }
        if (graph->run_before[p] != 0) {
            const double key = node.cost + price(cost, model, 1, graph->run_before[p]);
            if (cheapest < 0 || key <= cheapest_key) {
                cheapest = p;
                cheapest_key = key;
            }
        }
        if (cheapest >= 0 && cheapest != p) {
            const path_node& from = nodes[static_cast<size_t>(cheapest)];
            const float bits = price(cost, model, 1, cheapest - p);
            const double score = from.cost + bits;
            if (bits < IMPOSSIBLE_COST && node.cost > score)
                reach(nodes, p, 1, cheapest - p, from.offset_sum + 1, score);
        }

        // Every length of every entry, from the head of the list, longest
        // first.
        const uint32_t rounded_sum = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<float>(node.offset_sum)));
        for (const match* e = list; e != nullptr; e = match_next(graph, e)) {
            const uint32_t sum = rounded_sum + e->offset;
            for (int32_t length = e->length; length >= 1; --length) {
                const float bits = price(cost, model, e->offset, length);
                if (!(bits < IMPOSSIBLE_COST))
                    continue;
                const double score = node.cost + bits;
                const path_node& target = nodes[static_cast<size_t>(p - length)];
                bool take = target.step.length == 0 || target.cost > score;
                if (!take && target.cost == score)
                    take = e->offset == 0 || (target.step.length == length && target.offset_sum >= sum);
                if (take)
                    reach(nodes, p - length, e->offset, length, sum, score);
            }
        }
        progress_meter_step(&meter, p - 1);
    }
    log_printf("\n");
    return nodes.data();
}

std::vector<path_node> search_buffer_nodes(const crunch_context* crunch, int32_t n)
{
    const path_node_store& store = crunch->nodes;
    std::vector<path_node> nodes;
    if (static_cast<size_t>(n) + 1 > store.ring)
        return nodes;
    for (int32_t k = 0; k <= n; ++k) {
        const path_cost& c = store.costs[k];
        nodes.push_back({c.cost, c.offset_sum, store.steps[k]});
    }
    return nodes;
}
