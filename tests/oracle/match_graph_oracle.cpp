#include "match_graph_oracle.h"

#include "match_graph_internal.h"

oracle_chains oracle_chains_build(const match_graph* graph)
{
    const int32_t n = graph->size;
    const uint8_t* data = graph->data;
    const uint16_t* before = graph->run_before;
    const uint16_t* after = graph->run_after;
    oracle_chains chains;
    chains.up.assign(static_cast<size_t>(n) + 1, -1);
    std::vector<bool> chained(static_cast<size_t>(n), false);
    for (int value = 0; value < 256; ++value) {
        // Upward: a position is chained when it is near the top of its run,
        // or when a run of the same count was chained lower down.
        std::vector<bool> marks(65536, false);
        int32_t previous = -1;
        for (int32_t i = 0; i < n; ++i) {
            if (data[i] != value || !(after[i] <= 16 || marks[before[i]]))
                continue;
            chained[static_cast<size_t>(i)] = true;
            marks[before[i]] = true;
            if (previous >= 0)
                chains.up[static_cast<size_t>(previous)] = i;
            previous = i;
        }
        // Downward: an unchained run position leads to the nearest chained
        // position above it when a run of its remaining length ends at or
        // above it.
        marks.assign(65536, false);
        int32_t nearest = -1;
        for (int32_t i = n - 1; i >= 0; --i) {
            if (data[i] != value)
                continue;
            if (chained[static_cast<size_t>(i)])
                nearest = i;
            else if (marks[after[i]] && nearest >= 0 && after[i] != 0)
                chains.up[static_cast<size_t>(i)] = nearest;
            if (after[i] == 0)
                marks[(before[i] + 1) % 65536] = true;
        }
    }
    return chains;
}

const match* oracle_find_matches(match_graph* graph, const oracle_chains& chains, int32_t i)
{
    const uint8_t* data = graph->data;
    const uint16_t* after = graph->run_after;
    uint32_t list = match_push(graph, 0, 1, 0);
    auto head = [graph, &list]() { return static_cast<const match*>(chunkpool_item(&graph->pool, list)); };
    for (int32_t candidate = chains.up[static_cast<size_t>(i)]; candidate >= 0;
         candidate = chains.up[static_cast<size_t>(candidate)]) {
        const int32_t o = candidate - i;
        if (o > graph->offset_limit)
            break;
        const int32_t prev = head()->offset == 0 ? 0 : head()->length;

        // The previous entry's bytes must match here too: equal runs at both
        // places are skipped in one step.
        int32_t p = i + 1 - prev;
        int32_t remaining = prev;
        while (remaining > 1 && data[p] == data[p + o]) {
            const int32_t s = after[p] < after[p + o] ? after[p] : after[p + o];
            remaining -= s + 1;
            p += s + 1;
        }
        if (remaining > 1)
            continue;

        if (o <= 16)
            list = match_push(graph, list, 1, o);
        int32_t length = prev;
        p = i - prev;
        while (p >= 0 && data[p] == data[p + o]) {
            length += 1;
            p -= 1;
        }
        if (length > prev)
            list = match_push(graph, list, length, o);
        if (p < 0)
            break;
    }
    return head();
}
