/*
 * Walks the candidates of one position and pushes an entry for each that matches further down than
 * the list's head, after a cheap check that it can.
 */
#include "match_graph_oracle.h"

#include "match_graph_internal.h"

const match* oracle_find_matches(match_graph* graph, int32_t i)
{
    const uint8_t* data = graph->data;
    const uint16_t* after = graph->run_after;
    uint32_t list = match_push(graph, 0, 1, 0);
    auto head = [graph, &list]() { return static_cast<const match*>(chunkpool_item(&graph->pool, list)); };
    for (int32_t candidate = chain_next(graph, i); candidate >= 0; candidate = chain_next(graph, candidate)) {
        const int32_t o = candidate - i;
        // Stopping here relies on the chain giving rising offsets.
        if (o > graph->offset_limit)
            break;
        const int32_t prev = head()->offset == 0 ? 0 : head()->length;

        // The previous entry's bytes must match here too: equal runs at both
        // places are skipped in one step.
        int32_t p = i + 1 - prev;
        // Byte i itself is not compared. With prev 5 and runs of 2 and 3, one step leaves 2 to
        // check.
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
        // The match reached the start of the data, so no later candidate can be longer.
        if (p < 0)
            break;
    }
    return head();
}
