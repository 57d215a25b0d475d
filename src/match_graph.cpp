#include "match_graph.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "context_chains.h"
#include "log_channel.h"
#include "progress_meter.h"

namespace {

// Scratch of the chain build: one mark per run count. One table serves every
// build; only one crunch runs at a time.
uint8_t s_marks[65536];

template <typename T>
T* allocate_zeroed(int32_t count)
{
    void* block = calloc(static_cast<size_t>(count), sizeof(T));
    if (block == nullptr) {
        fputs("error, can't allocate the match graph\n", stderr);
        exit(1);
    }
    return static_cast<T*>(block);
}

void compute_run_counts(match_graph* graph)
{
    const uint8_t* data = graph->data;
    const int32_t n = graph->size;
    if (n == 0)
        return;
    uint16_t* before = graph->run_before;
    uint16_t* after = graph->run_after;
    before[0] = 0;
    for (int32_t i = 1; i < n; ++i) {
        // A run longer than 65536 bytes counts as pieces of 65536, each
        // starting again at 0.
        before[i] = data[i] == data[i - 1] ? static_cast<uint16_t>(before[i - 1] + 1) : 0;
    }
    after[n - 1] = 0;
    for (int32_t i = n - 2; i >= 0; --i)
        after[i] = before[i] < before[i + 1] ? static_cast<uint16_t>(after[i + 1] + 1) : 0;
}

chain_link* new_link(match_graph* graph, int32_t position, const chain_link* next)
{
    chain_link* link = static_cast<chain_link*>(chunkpool_get(&graph->pool));
    link->position = position;
    link->next = chunkpool_handle(&graph->pool, next);
    return link;
}

// Chains the positions `positions[0 .. count)` (increasing) that hold one byte
// value. Inside long runs only the top 17 positions are always chained; lower
// ones only where an earlier run of the value had the same run count, so the
// candidate lists of run positions stay short.
void build_chain(match_graph* graph, const int32_t* positions, int32_t count, uint8_t* chained)
{
    const uint16_t* before = graph->run_before;
    const uint16_t* after = graph->run_after;

    memset(s_marks, 0, sizeof s_marks);
    chain_link* previous = nullptr;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t i = positions[j];
        if (after[i] > 16 && !s_marks[before[i]])
            continue;
        chain_link* link = new_link(graph, i, nullptr);
        graph->entries[i].chain = link;
        chained[i] = 1;
        s_marks[before[i]] = 1;
        if (previous != nullptr)
            previous->next = chunkpool_handle(&graph->pool, link);
        previous = link;
    }

    // Downward: unchained run positions may still enter the chain at the
    // nearest chained position above when a run of the same length ends
    // at or above them.
    memset(s_marks, 0, sizeof s_marks);
    chain_link* nearest = nullptr;
    for (int32_t j = count - 1; j >= 0; --j) {
        const int32_t i = positions[j];
        if (graph->entries[i].chain != nullptr)
            nearest = graph->entries[i].chain;
        else if (s_marks[after[i]] && nearest != nullptr && after[i] != 0)
            graph->entries[i].chain = new_link(graph, i, nearest);
        if (after[i] == 0)
            s_marks[static_cast<uint16_t>(before[i] + 1)] = 1;
    }
}

void build_chains(match_graph* graph)
{
    const int32_t n = graph->size;
    // Bucket the positions by byte value (counting sort), so that each value
    // visits only its own positions.
    std::vector<int32_t> start(257, 0);
    for (int32_t i = 0; i < n; ++i)
        start[graph->data[i] + 1] += 1;
    for (int v = 0; v < 256; ++v)
        start[v + 1] += start[v];
    std::vector<int32_t> positions(static_cast<size_t>(n));
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t i = 0; i < n; ++i)
        positions[static_cast<size_t>(fill[graph->data[i]]++)] = i;
    std::vector<uint8_t> chained(static_cast<size_t>(n) + 1, 0);
    for (int v = 0; v < 256; ++v) {
        if (start[v + 1] > start[v])
            build_chain(graph, positions.data() + start[v], start[v + 1] - start[v], chained.data());
    }
    context_chains_build(&graph->contexts, graph->data, n, chained.data());
}

}  // namespace

match* match_push(match_graph* graph, match* head, int32_t length, int32_t offset)
{
    if (length == 0) {
        log_printf("tried to allocate len0 match.\n");
        exit(1);
    }
    match* item = static_cast<match*>(chunkpool_get(&graph->pool));
    item->length = static_cast<uint16_t>(length > 65535 ? 65535 : length);
    item->offset = static_cast<uint16_t>(offset);
    item->next = chunkpool_handle(&graph->pool, head);
    return item;
}

namespace {

// The last match length worked out at each offset: the bytes from
// s_length_bottom[o] + 1 up to s_length_top[o] equal the bytes o above them,
// and the byte at s_length_bottom[o] does not (or it is -1, below the data).
// The build runs downwards, so every later position at that offset inside the
// range has its length at once. One store serves every build.
int32_t s_length_top[65536];
int32_t s_length_bottom[65536];

// The number of equal bytes going down from i and i + o (i + 1 at most).
int32_t match_length(const match_graph* graph, int32_t i, int32_t o)
{
    if (s_length_top[o] >= i && s_length_bottom[o] < i)
        return i - s_length_bottom[o];
    const uint8_t* data = graph->data;
    const uint16_t* before = graph->run_before;
    int32_t a = i;
    while (a >= 0 && data[a] == data[a + o]) {
        // Equal runs at both places are skipped in one step.
        const int32_t s = before[a] < before[a + o] ? before[a] : before[a + o];
        a -= s + 1;
    }
    s_length_top[o] = i;
    s_length_bottom[o] = a;
    return i - a;
}

enum candidate_result { CANDIDATE_GO_ON, CANDIDATE_LAST };

// Weighs the candidate at offset o for the list of position i. The previous
// entry's bytes must match at this offset too (a failed check adds nothing);
// then near offsets add a single-byte match, and a match longer than the
// previous entry is added. A match that reaches the bottom of the data ends
// the candidates: no longer one can follow.
candidate_result weigh_candidate(match_graph* graph, match** list, int32_t i, int32_t o)
{
    const int32_t prev = (*list)->offset == 0 ? 0 : (*list)->length;
    const int32_t length = match_length(graph, i, o);
    if (prev >= 2 && length < prev)
        return CANDIDATE_GO_ON;
    if (o <= 16)
        *list = match_push(graph, *list, 1, o);
    if (length > prev)
        *list = match_push(graph, *list, length, o);
    return length == i + 1 ? CANDIDATE_LAST : CANDIDATE_GO_ON;
}

// The deepest context level that a match longer than `prev` must share.
int context_level(int32_t prev)
{
    int level = 0;
    while (level + 1 < CONTEXT_LEVELS && CONTEXT_LENGTHS[level + 1] <= prev + 1)
        level += 1;
    return level;
}

}  // namespace

// The candidates are the chained positions of the same byte above i, in
// increasing order. Beyond offset 16, once the list has an entry of length
// prev, a candidate adds something only when its match is longer than prev:
// it then shares the byte prev below i and the context of the deepest level
// not longer than prev, so the walk follows that level's shorter chain and
// tests the byte at depth prev before anything else.
match* find_matches(match_graph* graph, int32_t i)
{
    const uint8_t* data = graph->data;
    match* list = match_push(graph, nullptr, 1, 0);
    const chain_link* link = graph->entries[i].chain;
    if (link == nullptr)
        return list;
    const chain_link* candidate = chain_link_next(graph, link);
    for (; candidate != nullptr; candidate = chain_link_next(graph, candidate)) {
        const int32_t o = candidate->position - i;
        if (o > 16 && list->offset != 0)
            break;
        if (o > graph->offset_limit || weigh_candidate(graph, &list, i, o) == CANDIDATE_LAST)
            return list;
    }
    if (candidate == nullptr)
        return list;

    int32_t from = candidate->position;
    int level = -1;
    int32_t q = -1;
    int32_t prev = -1;
    for (;;) {
        if (list->length != prev) {
            prev = list->length;
            const int wanted = context_level(prev);
            if (wanted != level) {
                level = wanted;
                q = context_chains_first(&graph->contexts, level, i, from);
            }
        }
        if (q < 0 || q - i > graph->offset_limit)
            break;
        if (data[q] == data[i] && data[q - prev] == data[i - prev] &&
            weigh_candidate(graph, &list, i, q - i) == CANDIDATE_LAST)
            break;
        from = q + 1;
        q = context_chains_next(&graph->contexts, level, q);
    }
    return list;
}

void match_graph_build(match_graph* graph, const byte_buffer* input, int32_t offset_limit)
{
    const int32_t n = byte_buffer_length(input);
    graph->entries = allocate_zeroed<match_graph_entry>(n + 1);
    graph->run_before = allocate_zeroed<uint16_t>(n + 1);
    graph->run_after = allocate_zeroed<uint16_t>(n + 1);
    chunkpool_prepare(&graph->pool, static_cast<int32_t>(sizeof(match)));
    graph->data = byte_buffer_data(input);
    graph->size = n;
    graph->offset_limit = offset_limit;

    compute_run_counts(graph);
    build_chains(graph);
    for (int32_t o = 0; o < 65536; ++o)
        s_length_top[o] = -1;

    progress_meter meter;
    progress_meter_start(&meter, "building.directed.acyclic.graph.", n - 1, 0);
    for (int32_t i = n - 1; i >= 0; --i) {
        graph->entries[i].list = find_matches(graph, i);
        progress_meter_step(&meter, i);
    }
    context_chains_free(&graph->contexts);
    log_printf("\n");
}

void match_graph_free(match_graph* graph)
{
    chunkpool_release_all(&graph->pool);
    free(graph->entries);
    free(graph->run_before);
    free(graph->run_after);
    graph->entries = nullptr;
    graph->run_before = nullptr;
    graph->run_after = nullptr;
}

match* match_graph_matches(const match_graph* graph, int32_t position)
{
    return graph->entries[position].list;
}

bool match_usable(const match* candidate)
{
    return !(candidate->length == 1 && candidate->offset > 32);
}

void position_choices(const match_graph* graph, int32_t pos, const match** single_out,
                      const match** best_out, match* single_scratch, match* run_scratch)
{
    const match* single = nullptr;
    const match* best = nullptr;
    if (pos >= 0) {
        const match* literal = graph->entries[pos].list;
        while (match_next(graph, literal) != nullptr)
            literal = match_next(graph, literal);
        single = literal;

        auto weigh = [&](const match* e) {
            if (match_usable(e) &&
                (best == nullptr || e->length > best->length ||
                 (e->length == best->length && e->offset < best->offset)))
                best = e;
            if (single_scratch != nullptr && (single == literal || single->offset > e->offset)) {
                // The bottom of the run holding the source is a nearer copy
                // of the byte; when that run reaches down to pos, the byte
                // directly above pos is one.
                const int32_t r = graph->run_before[pos + e->offset];
                const int32_t offset = e->offset <= r ? 1 : e->offset - r;
                if (offset <= 32) {
                    single_scratch->offset = static_cast<uint16_t>(offset);
                    single_scratch->length = 1;
                    single_scratch->next = 0;
                    single = single_scratch;
                }
            }
        };
        // The run match covers the whole run piece from its bottom up to pos
        // and is weighed ahead of the listed entries.
        if (graph->run_after[pos] != 0) {
            run_scratch->offset = 1;
            run_scratch->length = static_cast<uint16_t>(graph->run_before[pos] + 1);
            run_scratch->next = 0;
            weigh(run_scratch);
        }
        for (const match* e = graph->entries[pos].list; e != nullptr; e = match_next(graph, e)) {
            if (e->offset != 0)
                weigh(e);
        }
    }
    if (single_out != nullptr)
        *single_out = single;
    if (best_out != nullptr)
        *best_out = best;
}

void graph_walk_init(const match_graph* graph, graph_walk* walk)
{
    walk->graph = graph;
    walk->bonus_on = 1;
    walk->position = graph->size - 1;
}

const match* graph_walk_next(void* context)
{
    graph_walk* walk = static_cast<graph_walk*>(context);
    if (walk->position < 0) {
        walk->position = walk->graph->size - 1;
        if (walk->bonus_on) {
            walk->bonus_on = 0;
            return nullptr;
        }
        walk->bonus_on = 1;
        // Empty data has no sweep to run: every reading ends at once.
        if (walk->position < 0)
            return nullptr;
    }
    const match* single;
    const match* best;
    position_choices(walk->graph, walk->position, &single, &best, &walk->single_scratch,
                     &walk->run_scratch);
    const match* result = single;
    if (best != nullptr) {
        match lookahead_run;
        const match* lookahead;
        position_choices(walk->graph, walk->position - 1, nullptr, &lookahead, nullptr, &lookahead_run);
        const int bonus = walk->bonus_on && lookahead != nullptr && lookahead->length <= 2 ? 1 : 0;
        if (lookahead == nullptr || lookahead->length + bonus <= best->length)
            result = best;
    }
    walk->position -= result->length;
    return result;
}
