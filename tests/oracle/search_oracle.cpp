#include "search_oracle.h"

#include <cstring>

#include "byte_buffer.h"
#include "log_channel.h"
#include "progress_meter.h"

namespace {

// The node store, reused by every search and kept for the next crunch.
byte_buffer s_nodes = {nullptr, 0, 0};

// The offset sum of a list step: the source's sum rounded to a 32-bit float,
// plus the step's offset, wrapping modulo 2^32.
uint32_t step_offset_sum(uint32_t source_sum, uint16_t offset)
{
    const uint64_t rounded = static_cast<uint64_t>(static_cast<float>(source_sum));
    return static_cast<uint32_t>(rounded + offset);
}

float step_cost(match_cost_fn cost, const encoding* model, uint16_t offset, uint16_t length)
{
    const match step = {offset, length, 0};
    return cost(&step, model);
}

void take_step(path_node* target, path_node* source, uint16_t offset, uint16_t length,
               uint32_t offset_sum, double score)
{
    target->position = source->position - length;
    target->step.offset = offset;
    target->step.length = length;
    target->step.next = 0;
    target->offset_sum = offset_sum;
    target->cost = score;
    target->link = source;
}

}  // namespace

path_node* oracle_search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
                         int literal_runs)
{
    const int32_t n = graph->size;
    progress_meter meter;
    progress_meter_start(&meter, "finding.cheapest.path.", n + 1, 0);

    const int64_t store_bytes = static_cast<int64_t>(n + 1) * static_cast<int64_t>(sizeof(path_node));
    byte_buffer_reserve(&s_nodes, store_bytes > BYTE_BUFFER_MAX ? BYTE_BUFFER_MAX + 1
                                                               : static_cast<int32_t>(store_bytes));
    path_node* nodes = reinterpret_cast<path_node*>(byte_buffer_data(&s_nodes));
    memset(nodes, 0, static_cast<size_t>(store_bytes));
    nodes[n].position = n;  // the end node; every other node starts unreached

    path_node* run_start = &nodes[n];  // literal-run start
    int32_t run_count = 0;             // literal-run count: run_start->position - p
    path_node* anchor = nullptr;       // run anchor
    const uint16_t* before = graph->run_before;
    const uint16_t* after = graph->run_after;

    int32_t p = n;
    while (p > 0) {
        const match* list = match_graph_matches(graph, p - 1);
        if (list == nullptr) {
            log_printf("No matches at len %d.\n", p);
            break;
        }
        path_node* node = &nodes[p];

        // 1. A literal run from the literal-run start into node p. The start
        // moves down to p once a run from it can no longer pay off.
        if (literal_runs) {
            const double slack = run_start->cost + 8.0 * run_count - node->cost;
            if (slack > 0 || run_count > 65535) {
                run_start = node;
                run_count = 0;
            } else {
                const double score = run_start->cost + (8.0 * run_count + 35);
                if (node->cost > score)
                    take_step(node, run_start, 0, static_cast<uint16_t>(run_count),
                              run_start->offset_sum, score);
            }
        }

        // 2. Run matches: one anchor stands for the cheapest way down to the
        // bottom of the current run of equal bytes.
        if (anchor != nullptr && anchor->position <= p + 65535 && anchor->position <= p + after[p]) {
            if (before[p] != 0) {
                const double x = anchor->cost + step_cost(cost, model, 1, before[anchor->position]);
                const double y = node->cost + step_cost(cost, model, 1, before[p]);
                if (y <= x)
                    anchor = node;
            }
        } else {
            anchor = before[p] != 0 ? node : nullptr;
        }
        if (anchor != nullptr && anchor != node) {
            const uint16_t length = static_cast<uint16_t>(anchor->position - p);
            const float bits = step_cost(cost, model, 1, length);
            const double score = anchor->cost + bits;
            // A step the encoding cannot express is never taken, however
            // large the cost already accumulated.
            if (bits < IMPOSSIBLE_COST && node->cost > score)
                take_step(node, anchor, 1, length, anchor->offset_sum + 1, score);
        }

        // 3. List steps from node p, at every length of every entry.
        for (const match* e = list; e != nullptr; e = match_next(graph, e)) {
            const uint32_t sum = step_offset_sum(node->offset_sum, e->offset);
            for (int32_t length = e->length; length >= 1; --length) {
                const uint16_t l16 = static_cast<uint16_t>(length);
                const float bits = step_cost(cost, model, e->offset, l16);
                const double score = node->cost + bits;
                if (!(bits < IMPOSSIBLE_COST))
                    continue;
                path_node* target = &nodes[p - length];
                if (target->step.length == 0 || target->cost > score ||
                    (target->cost == score &&
                     (e->offset == 0 || (target->step.length == l16 && target->offset_sum >= sum))))
                    take_step(target, node, e->offset, l16, sum, score);
            }
        }

        p -= 1;
        run_count += 1;
        progress_meter_step(&meter, p);
    }
    log_printf("\n");
    return &nodes[0];
}
