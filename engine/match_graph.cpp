#include "match_graph.h"
#include "match_graph_internal.h"

#include "crunch_context.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "context_chains.h"
#include "log_channel.h"
#include "page_release.h"
#include "progress_meter.h"
#include "fatal.h"

namespace {

// One mark per run count, for the chain build.
enum { RUN_MARKS = 65536 };

template <typename T>
T* allocate_zeroed(int32_t count)
{
    void* block = calloc(static_cast<size_t>(count), sizeof(T));
    if (block == nullptr) {
        fatal_report(1, FATAL_VIA_STDERR, "error, can't allocate the match graph\n");
    }
    return static_cast<T*>(block);
}

// The chained position of the same byte above `position` that its chain
// leads to, or -1.
int32_t chain_next(const match_graph* graph, int32_t position)
{
    const uint16_t distance = graph->build.chain_up[position];
    return distance == 0 ? -1 : position + distance;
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

uint16_t chain_distance(int32_t from, int32_t to)
{
    return to - from <= 65535 ? static_cast<uint16_t>(to - from) : 0;
}

// Chains the positions `positions[0 .. count)` (increasing) that hold one byte
// value. Inside long runs only the top 17 positions are always chained; lower
// ones only where an earlier run of the value had the same run count, so the
// candidate lists of run positions stay short.
void build_chain(match_graph* graph, const int32_t* positions, int32_t count, uint8_t* chained, uint8_t* marks)
{
    const uint16_t* before = graph->run_before;
    const uint16_t* after = graph->run_after;
    uint16_t* chain_up = graph->build.chain_up;

    memset(marks, 0, RUN_MARKS);
    int32_t previous = -1;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t i = positions[j];
        if (after[i] > 16 && !marks[before[i]])
            continue;
        chained[i] = 1;
        marks[before[i]] = 1;
        if (previous >= 0)
            chain_up[previous] = chain_distance(previous, i);
        previous = i;
    }

    // Downward: unchained run positions may still enter the chain at the
    // nearest chained position above when a run of the same length ends
    // at or above them.
    memset(marks, 0, RUN_MARKS);
    int32_t nearest = -1;
    for (int32_t j = count - 1; j >= 0; --j) {
        const int32_t i = positions[j];
        if (chained[i])
            nearest = i;
        else if (marks[after[i]] && nearest >= 0 && after[i] != 0)
            chain_up[i] = chain_distance(i, nearest);
        if (after[i] == 0)
            marks[static_cast<uint16_t>(before[i] + 1)] = 1;
    }
}

// Links the stretches of equal bytes of one value (`positions`, increasing)
// from bottom to bottom: to the next one, and to the next longer one.
void link_runs(match_graph* graph, const int32_t* positions, int32_t count, std::vector<int32_t>* bottoms,
               std::vector<int32_t>* lengths, std::vector<int32_t>* stack)
{
    bottoms->clear();
    lengths->clear();
    for (int32_t j = 0; j < count; ++j) {
        const int32_t p = positions[j];
        if (j > 0 && positions[j - 1] == p - 1) {
            lengths->back() += 1;
        } else {
            bottoms->push_back(p);
            lengths->push_back(1);
        }
    }
    stack->clear();
    for (size_t k = bottoms->size(); k-- > 0;) {
        const int32_t bottom = (*bottoms)[k];
        graph->build.next_run[bottom] =
            k + 1 < bottoms->size() ? chain_distance(bottom, (*bottoms)[k + 1]) : 0;
        while (!stack->empty() && (*lengths)[static_cast<size_t>(stack->back())] <= (*lengths)[k])
            stack->pop_back();
        graph->build.longer_run[bottom] =
            stack->empty() ? 0 : chain_distance(bottom, (*bottoms)[static_cast<size_t>(stack->back())]);
        stack->push_back(static_cast<int32_t>(k));
    }
}

// False when the crunch's stop flag was seen set: the chains are then
// unfinished.
bool build_chains(match_graph* graph, int32_t threads, crunch_context* crunch)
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
    uint8_t* chained = graph->build.chained;
    std::vector<uint8_t> marks(RUN_MARKS);
    std::vector<int32_t> bottoms;
    std::vector<int32_t> lengths;
    std::vector<int32_t> stack;
    for (int v = 0; v < 256; ++v) {
        if (crunch_context_stopped(crunch))
            return false;
        if (start[v + 1] > start[v]) {
            build_chain(graph, positions.data() + start[v], start[v + 1] - start[v], chained, marks.data());
            link_runs(graph, positions.data() + start[v], start[v + 1] - start[v], &bottoms, &lengths, &stack);
        }
    }
    context_chains_build(&graph->build.contexts, graph->data, n, chained, threads, crunch->stop);
    return !crunch_context_stopped(crunch);
}

}  // namespace

namespace {

uint32_t pool_push(chunkpool* pool, uint32_t head, int32_t length, int32_t offset)
{
    if (length == 0) {
        fatal_report(1, FATAL_VIA_LOG, "tried to allocate len0 match.\n");
    }
    match* item = static_cast<match*>(chunkpool_get(pool));
    item->length = static_cast<uint16_t>(length > 65535 ? 65535 : length);
    item->offset = static_cast<uint16_t>(offset);
    item->next = head;
    return chunkpool_last_handle(pool);
}

}  // namespace

uint32_t match_push(match_graph* graph, uint32_t head, int32_t length, int32_t offset)
{
    return pool_push(&graph->pool, head, length, offset);
}

namespace {

// What one thread of the list build works with: its own pool of entries,
// moved into the graph's when the lists are complete, and its own lengths by
// offset.
struct list_builder {
    chunkpool pool;
    int32_t* length_top;  // per offset: see match_length
    int32_t* length_bottom;
    int32_t pair_top;     // the last position whose two-byte stretch was worked out, and its bottom
    int32_t pair_bottom;
    // The literal entry that ends every list: one record for all of them,
    // as nothing follows it.
    uint32_t literal;
};

// The number of equal bytes going down from i and i + o (i + 1 at most).
//
// The build remembers the last length worked out at each offset: the bytes
// from length_bottom[o] + 1 up to length_top[o] equal the bytes o above them,
// and the byte at length_bottom[o] does not (or it is -1, below the data).
// The build runs downwards, so every later position at that offset inside the
// range has its length at once.
int32_t match_length(const match_graph* graph, list_builder* builder, int32_t i, int32_t o)
{
    int32_t* top = builder->length_top;
    int32_t* bottom = builder->length_bottom;
    if (top[o] >= i && bottom[o] < i)
        return i - bottom[o];
    const uint8_t* data = graph->data;
    const uint16_t* before = graph->run_before;
    int32_t a = i;
    while (a >= 0 && data[a] == data[a + o]) {
        // Equal runs at both places are skipped in one step.
        const int32_t s = before[a] < before[a + o] ? before[a] : before[a + o];
        a -= s + 1;
    }
    top[o] = i;
    bottom[o] = a;
    return i - a;
}

enum candidate_result { CANDIDATE_GO_ON, CANDIDATE_LAST };

// Weighs the candidate at offset o for the list of position i. The previous
// entry's bytes must match at this offset too (a failed check adds nothing);
// then near offsets add a single-byte match, and a match longer than the
// previous entry is added. A match that reaches the bottom of the data ends
// the candidates: no longer one can follow.
const match* match_at(const list_builder* builder, uint32_t handle)
{
    return static_cast<const match*>(chunkpool_item(&builder->pool, handle));
}

candidate_result weigh_candidate(const match_graph* graph, list_builder* builder, uint32_t* list, int32_t i,
                                 int32_t o)
{
    const match* head = match_at(builder, *list);
    const int32_t prev = head->offset == 0 ? 0 : head->length;
    const int32_t length = match_length(graph, builder, i, o);
    if (prev >= 2 && length < prev)
        return CANDIDATE_GO_ON;
    if (o <= 16)
        *list = pool_push(&builder->pool, *list, 1, o);
    if (length > prev)
        *list = pool_push(&builder->pool, *list, length, o);
    return length == i + 1 ? CANDIDATE_LAST : CANDIDATE_GO_ON;
}

// Steps of the first turn of a walk along the context chains.
enum { FIRST_TURN_STEPS = 32 };

// A walk along one chain of shortcuts whose candidate lies `shift` above
// each node.
struct chain_cursor {
    const uint16_t* links;
    int32_t shift;
    int32_t node;  // -1 once the chain has ended
};

void chain_cursor_start(chain_cursor* cursor, const uint16_t* links, int32_t origin, int32_t shift)
{
    cursor->links = links;
    cursor->shift = shift;
    cursor->node = origin;
}

// To the next node; false when the chain has ended.
bool chain_cursor_step(chain_cursor* cursor)
{
    if (cursor->node < 0)
        return false;
    const uint16_t distance = cursor->links[cursor->node];
    cursor->node = distance == 0 ? -1 : cursor->node + distance;
    return cursor->node >= 0;
}

enum walk_kind { WALK_CONTEXT, WALK_DEEP, WALK_RUNS, WALKS };

// One walk over the candidates of a position.
struct candidate_walk {
    bool usable;
    chain_cursor cursor;  // WALK_CONTEXT and WALK_DEEP
    int32_t run_bottom;   // WALK_RUNS: the stretch being crossed
    int32_t next;         // WALK_RUNS: its next position to look at
};

// The bottom of the stretch of equal bytes (across run pieces) holding p.
int32_t stretch_bottom(const match_graph* graph, int32_t p)
{
    int32_t bottom = p - graph->run_before[p];
    while (bottom > 0 && graph->data[bottom - 1] == graph->data[p])
        bottom = bottom - 1 - graph->run_before[bottom - 1];
    return bottom;
}

// The bottom of the stretch below p that repeats every two bytes (a fill
// of two bytes, or of one): the lowest k with data[m] == data[m - 2] for
// every m from k + 2 to p. The build goes down the positions of a block, so
// the builder keeps the last one found and walks down only past it.
int32_t pair_stretch_bottom(const match_graph* graph, list_builder* builder, int32_t p)
{
    const uint8_t* data = graph->data;
    if (builder->pair_top > p && builder->pair_bottom + 2 <= p)
        return builder->pair_bottom;
    int32_t k = p;
    while (k >= 2 && data[k] == data[k - 2])
        k -= 1;
    // data[m] == data[m - 2] for m from k + 1 to p.
    builder->pair_top = p;
    builder->pair_bottom = k >= 2 ? k - 1 : k - 1 < 0 ? 0 : k - 1;
    return builder->pair_bottom;
}

// The number of equal bytes of the stretch whose bottom is `bottom`.
int32_t stretch_length(const match_graph* graph, int32_t bottom)
{
    int32_t top = bottom + graph->run_after[bottom];
    while (top + 1 < graph->size && graph->data[top + 1] == graph->data[bottom])
        top = top + 1 + graph->run_after[top + 1];
    return top - bottom + 1;
}

// The next candidate of the stretches walk: a chained position at least
// prev above the bottom of its stretch, so that the prev bytes below it are
// its byte too; -1 when there is none within reach of i. Charges its steps
// to `left`.
int32_t runs_walk_next(const match_graph* graph, candidate_walk* walk, int32_t i, int32_t prev, int32_t from,
                       int32_t* left)
{
    const uint8_t* chained = graph->build.chained;
    for (;;) {
        const int32_t length = stretch_length(graph, walk->run_bottom);
        const int32_t top = walk->run_bottom + length - 1;
        int32_t q = std::max({walk->next, from, walk->run_bottom + prev});
        for (; q <= top; ++q) {
            *left -= 1;
            if (chained[q]) {
                walk->next = q + 1;
                return q;
            }
        }
        // The next stretch of the byte that is longer than prev: past one
        // that is not, every stretch up to the next longer one is not either.
        const uint16_t* next_run = graph->build.next_run;
        const uint16_t* longer_run = graph->build.longer_run;
        int32_t r = next_run[walk->run_bottom] == 0 ? -1 : walk->run_bottom + next_run[walk->run_bottom];
        while (r >= 0 && r - i <= graph->offset_limit && stretch_length(graph, r) <= prev) {
            *left -= 1;
            r = longer_run[r] == 0 ? -1 : r + longer_run[r];
        }
        if (r < 0 || r - i > graph->offset_limit)
            return -1;
        walk->run_bottom = r;
        walk->next = r;
    }
}

// The deepest context level that a match longer than `prev` must share.
int context_level(int32_t prev)
{
    int level = 0;
    while (level + 1 < CONTEXT_LEVELS && CONTEXT_LENGTHS[level + 1] <= prev + 1)
        level += 1;
    return level;
}

// The candidates are the chained positions of the same byte above i, in
// increasing order. Beyond offset 16, once the list has an entry of length
// prev, a candidate adds something only when its match is longer than prev:
// it then shares the byte prev below i and the context of the deepest level
// not longer than prev, so the walk follows that level's shorter chain and
// tests the byte at depth prev before anything else.
uint32_t find_matches(const match_graph* graph, list_builder* builder, int32_t i)
{
    const uint8_t* data = graph->data;
    const context_chains* contexts = &graph->build.contexts;
    uint32_t list = builder->literal;
    int32_t candidate = chain_next(graph, i);
    for (; candidate >= 0; candidate = chain_next(graph, candidate)) {
        const int32_t o = candidate - i;
        if (o > 16 && match_at(builder, list)->offset != 0)
            break;
        if (o > graph->offset_limit || weigh_candidate(graph, builder, &list, i, o) == CANDIDATE_LAST)
            return list;
    }
    if (candidate < 0)
        return list;

    // Three walks hold every candidate that can still add something: the
    // chain of i's context (WALK_CONTEXT); once prev allows, the deep chain
    // of the context prev below i (WALK_DEEP); and while the match to beat
    // lies inside i's stretch of equal bytes, the stretches of i's byte
    // above that are longer than it (WALK_RUNS). Each usable walk takes a
    // turn of steps in rotation, twice as many as the turn before, so that
    // the candidates cost a few times the steps of the cheapest walk: inside
    // a run broken by scattered bytes i's own contexts are everywhere, while
    // the stretches long enough and the scattered byte below are rare.
    const uint8_t* chained = graph->build.chained;
    candidate_walk walks[WALKS];
    for (candidate_walk& walk : walks)
        walk.usable = false;
    const int32_t i_bottom = stretch_bottom(graph, i);
    const int32_t pair_bottom = pair_stretch_bottom(graph, builder, i);
    walks[WALK_RUNS].usable = true;
    walks[WALK_RUNS].run_bottom = stretch_bottom(graph, candidate);
    walks[WALK_RUNS].next = candidate;
    int active = WALK_CONTEXT;
    int32_t turn = FIRST_TURN_STEPS;
    int32_t left = turn;
    int32_t from = candidate;
    int level = -1;
    int32_t prev = -1;
    int32_t deep_origin = -1;
    for (;;) {
        const int32_t head_length = match_at(builder, list)->length;
        if (head_length != prev) {
            prev = head_length;
            const int wanted = context_level(prev);
            if (wanted != level) {
                level = wanted;
                walks[WALK_CONTEXT].usable = true;
                chain_cursor_start(&walks[WALK_CONTEXT].cursor, contexts->next[level], i, 0);
            }
            // The deep walk stays valid as prev grows; it starts again only
            // where the context at the new depth differs, to follow a chain
            // that is sparser, not the same one further down.
            if (prev >= DEEP_CONTEXT - 1) {
                // Past i's stretch of equal bytes, the bytes just below its
                // bottom (the one that ends it and the stretch's first) are
                // the rare ones; else the deepest bytes the match must share.
                const int32_t stretch = i - i_bottom;
                const int32_t pairs = i - pair_bottom;
                const int32_t depth = prev > stretch && stretch >= DEEP_CONTEXT - 2   ? stretch - (DEEP_CONTEXT - 2)
                                      : prev > pairs && pairs >= DEEP_CONTEXT - 2 ? pairs - (DEEP_CONTEXT - 2)
                                                                                  : prev - (DEEP_CONTEXT - 1);
                if (!walks[WALK_DEEP].usable ||
                    memcmp(data + i - depth - (DEEP_CONTEXT - 1), data + deep_origin - (DEEP_CONTEXT - 1),
                           DEEP_CONTEXT) != 0) {
                    walks[WALK_DEEP].usable = true;
                    deep_origin = i - depth;
                    chain_cursor_start(&walks[WALK_DEEP].cursor, contexts->deep, deep_origin, depth);
                }
            }
            walks[WALK_RUNS].usable = walks[WALK_RUNS].usable && i - i_bottom >= prev;
            if (!walks[active].usable)
                active = WALK_CONTEXT;
        }
        // The stretches walk finds exactly the candidates of its kind, no
        // more than any other walk: while it serves, it serves alone.
        if (walks[WALK_RUNS].usable) {
            active = WALK_RUNS;
        } else if (left <= 0 || active == WALK_RUNS) {
            do
                active = (active + 1) % WALK_RUNS;
            while (!walks[active].usable);
            turn = turn < (1 << 29) ? turn * 2 : turn;
            left = turn;
        }
        candidate_walk* walk = &walks[active];
        int32_t q;
        if (active == WALK_RUNS) {
            q = runs_walk_next(graph, walk, i, prev, from, &left);
        } else {
            left -= 1;
            q = chain_cursor_step(&walk->cursor) ? walk->cursor.node + walk->cursor.shift : -1;
        }
        if (q < 0)
            break;  // any walk holds every candidate left: none is
        if (q < from)
            continue;
        // The deep chain's nodes lie below their candidates: one may be
        // past the data, and so are all after it.
        if (q - i > graph->offset_limit || q >= graph->size)
            break;
        // The deep chain and the stretches hold every position: only
        // chained ones of i's byte are candidates.
        if (data[q] == data[i] && data[q - prev] == data[i - prev] && chained[q] &&
            weigh_candidate(graph, builder, &list, i, q - i) == CANDIDATE_LAST)
            break;
        from = q + 1;
    }
    return list;
}

// What only the build needs goes when the lists are complete.
void release_build_state(match_graph_build_state* build)
{
    context_chains_free(&build->contexts);
    free(build->chain_up);
    free(build->chained);
    free(build->next_run);
    free(build->longer_run);
    build->chain_up = nullptr;
    build->chained = nullptr;
    build->next_run = nullptr;
    build->longer_run = nullptr;
}

// The list build runs over blocks of positions, from the top down, each
// block on whichever thread takes it next; a thread builds its blocks'
// lists in its own pool. Every list depends only on the data and the
// chains, so the lists come out the same on any number of threads.
enum {
    BLOCK_POSITIONS = 1 << 14,
    MIN_POSITIONS_PER_THREAD = 1 << 15,
    ABANDON_LOOK_POSITIONS = 1 << 10,
    WAIT_MICROSECONDS = 1000
};

// How far above the position whose list it builds find_matches may read the
// build state, with room to spare: its candidates lie at most the largest
// offset, 65535, above, and every chain it follows is read at a candidate or
// below. The state above the highest unfinished block plus this much is
// given back while the lists are built, which keeps the chains and the
// growing lists from peaking together.
enum { BUILD_STATE_REACH = 2 * 65536 };

struct list_build {
    match_graph* graph;
    int32_t blocks;
    std::atomic<int32_t> next_block;
    std::atomic<int64_t> done;      // positions whose lists are complete
    std::atomic<bool> abandoned;    // the crunch was stopped: take no further block
    std::vector<list_builder> builders;
    std::vector<int32_t> block_builder;  // which builder built each block
    std::unique_ptr<std::atomic<bool>[]> block_done;  // per block: its lists are complete
    // The crunching thread's record of what it gave back: the blocks from
    // the top that are all complete, and the position from which the build
    // state is given back.
    int32_t complete_blocks;
    int32_t released_from;
};

// Gives back the pages of `array` (elements of `size` bytes) from element
// `from` up to, not including, `to`.
void release_elements(void* array, size_t size, int32_t from, int32_t to)
{
    page_release(static_cast<uint8_t*>(array) + static_cast<size_t>(from) * size,
                 static_cast<size_t>(to - from) * size);
}

// Run by the crunching thread only: gives back the build state that no
// unfinished block can read any more (see BUILD_STATE_REACH).
void list_build_release(list_build* build)
{
    int32_t complete = build->complete_blocks;
    while (complete < build->blocks &&
           build->block_done[static_cast<size_t>(complete)].load(std::memory_order_acquire))
        complete += 1;
    build->complete_blocks = complete;
    const int32_t n = build->graph->size;
    // Every unfinished block lies at or below this position.
    const int64_t top = int64_t{n} - 1 - int64_t{complete} * BLOCK_POSITIONS;
    const int64_t from = top + 1 + BUILD_STATE_REACH;
    if (from >= build->released_from)
        return;
    const int32_t start = static_cast<int32_t>(std::max<int64_t>(from, 0));
    const int32_t end = build->released_from;
    match_graph_build_state* state = &build->graph->build;
    release_elements(state->chain_up, sizeof(uint16_t), start, end);
    release_elements(state->chained, sizeof(uint8_t), start, end);
    release_elements(state->next_run, sizeof(uint16_t), start, end);
    release_elements(state->longer_run, sizeof(uint16_t), start, end);
    // The context chains hold one entry per position, none for the end.
    const int32_t context_end = std::min(end, n);
    if (start < context_end) {
        for (uint16_t* level : state->contexts.next)
            release_elements(level, sizeof(uint16_t), start, context_end);
        release_elements(state->contexts.deep, sizeof(uint16_t), start, context_end);
    }
    build->released_from = start;
}

void list_builder_init(list_builder* builder, bool own_pool, match_graph* graph)
{
    if (own_pool)
        chunkpool_prepare(&builder->pool, static_cast<int32_t>(sizeof(match)));
    else
        builder->pool = graph->pool;
    builder->literal = pool_push(&builder->pool, 0, 1, 0);
    builder->pair_top = -1;
    builder->pair_bottom = 0;
    builder->length_top = allocate_zeroed<int32_t>(65536);
    builder->length_bottom = allocate_zeroed<int32_t>(65536);
    for (int32_t o = 0; o < 65536; ++o)
        builder->length_top[o] = -1;
}

// Builds blocks until none is left. The crunching thread (`crunch` not
// none) also draws the bar, reports the progress and looks at the stop flag.
void list_build_run(list_build* build, int32_t index, crunch_context* crunch, progress_meter* meter)
{
    match_graph* graph = build->graph;
    list_builder* builder = &build->builders[static_cast<size_t>(index)];
    const int32_t n = graph->size;
    for (;;) {
        const int32_t block = build->next_block.fetch_add(1);
        if (block >= build->blocks || build->abandoned.load(std::memory_order_relaxed))
            return;
        build->block_builder[static_cast<size_t>(block)] = index;
        const int32_t top = n - 1 - block * BLOCK_POSITIONS;
        const int32_t bottom = std::max(top - BLOCK_POSITIONS + 1, int32_t{0});
        for (int32_t i = top; i >= bottom; --i) {
            graph->lists[i] = find_matches(graph, builder, i);
            if (crunch == nullptr) {
                // A stop seen by the crunching thread ends this block too.
                if ((i & (ABANDON_LOOK_POSITIONS - 1)) == 0 && build->abandoned.load(std::memory_order_relaxed))
                    return;
                continue;
            }
            // Positions done: the others' whole blocks and this one so far.
            const int64_t done = build->done.load(std::memory_order_relaxed) + (top - i + 1);
            progress_meter_step(meter, static_cast<int32_t>(n - done));
            if (crunch_context_poll(crunch, done)) {
                build->abandoned.store(true);
                return;
            }
        }
        build->done.fetch_add(top - bottom + 1);
        build->block_done[static_cast<size_t>(block)].store(true, std::memory_order_release);
        if (crunch != nullptr)
            list_build_release(build);
    }
}

// Moves the other builders' entries into the graph's pool behind its own
// and makes their handles, in the entries and in the lists, name them there.
void list_build_merge(list_build* build)
{
    match_graph* graph = build->graph;
    graph->pool = build->builders[0].pool;
    if (build->abandoned.load()) {
        // Unfinished lists are only freed: their chunks need no new handles.
        for (size_t t = 1; t < build->builders.size(); ++t)
            chunkpool_append(&graph->pool, &build->builders[t].pool);
        return;
    }
    std::vector<uint32_t> bases(build->builders.size(), 0);
    for (size_t t = 1; t < build->builders.size(); ++t) {
        chunkpool* from = &build->builders[t].pool;
        const uint32_t base = chunkpool_next_base(&graph->pool);
        for (int32_t c = 0; c <= from->chunk; ++c) {
            const int32_t used = c == from->chunk ? from->chunk_used : from->chunk_max;
            match* entries = static_cast<match*>(from->chunks[c]);
            for (int32_t k = 0; k < used / from->chunk_size; ++k) {
                if (entries[k].next != 0)
                    entries[k].next += base;
            }
        }
        chunkpool_append(&graph->pool, from);
        bases[t] = base;
    }
    const int32_t n = graph->size;
    for (int32_t block = 0; block < build->blocks; ++block) {
        const uint32_t base = bases[static_cast<size_t>(build->block_builder[static_cast<size_t>(block)])];
        if (base == 0)
            continue;
        const int32_t top = n - 1 - block * BLOCK_POSITIONS;
        const int32_t bottom = std::max(top - BLOCK_POSITIONS + 1, int32_t{0});
        for (int32_t i = bottom; i <= top; ++i)
            graph->lists[i] += base;
    }
}

}  // namespace

bool match_graph_build(crunch_context* crunch, match_graph* graph, const byte_buffer* input, int32_t offset_limit)
{
    const int32_t n = byte_buffer_length(input);
    match_graph_build_state* build = &graph->build;
    graph->lists = allocate_zeroed<uint32_t>(n + 1);
    graph->run_before = allocate_zeroed<uint16_t>(n + 1);
    graph->run_after = allocate_zeroed<uint16_t>(n + 1);
    chunkpool_prepare(&graph->pool, static_cast<int32_t>(sizeof(match)));
    graph->data = byte_buffer_data(input);
    graph->size = n;
    graph->offset_limit = offset_limit;
    build->contexts = context_chains{};
    build->chain_up = allocate_zeroed<uint16_t>(n + 1);
    build->chained = allocate_zeroed<uint8_t>(n + 1);
    build->next_run = allocate_zeroed<uint16_t>(n + 1);
    build->longer_run = allocate_zeroed<uint16_t>(n + 1);

    compute_run_counts(graph);
    if (crunch_context_stopped(crunch) || !build_chains(graph, std::max(1, std::min(crunch->threads, n / MIN_POSITIONS_PER_THREAD)), crunch)) {
        release_build_state(build);
        return false;
    }

    list_build lists;
    lists.graph = graph;
    lists.blocks = (n + BLOCK_POSITIONS - 1) / BLOCK_POSITIONS;
    lists.next_block = 0;
    lists.done = 0;
    lists.abandoned = false;
    const int32_t threads = std::max(1, std::min(crunch->threads, n / MIN_POSITIONS_PER_THREAD));
    lists.builders.resize(static_cast<size_t>(threads));
    lists.block_builder.assign(static_cast<size_t>(lists.blocks), 0);
    lists.block_done.reset(new std::atomic<bool>[static_cast<size_t>(lists.blocks)]);
    for (int32_t block = 0; block < lists.blocks; ++block)
        lists.block_done[static_cast<size_t>(block)].store(false);
    lists.complete_blocks = 0;
    lists.released_from = n + 1;
    for (int32_t t = 0; t < threads; ++t)
        list_builder_init(&lists.builders[static_cast<size_t>(t)], t > 0, graph);

    progress_meter meter;
    progress_meter_start(&meter, "building.directed.acyclic.graph.", n - 1, 0);
    std::vector<std::thread> helpers;
    // Blocks go to whichever thread asks next, so a thread the system cannot
    // start (memory or a process limit) leaves its share to the others.
    try {
        for (int32_t t = 1; t < threads; ++t)
            helpers.emplace_back([&lists, t] { list_build_run(&lists, t, nullptr, nullptr); });
    } catch (const std::system_error&) {
    }
    list_build_run(&lists, 0, crunch, &meter);
    // The crunching thread goes on reporting while the others finish.
    while (!lists.abandoned.load() && lists.done.load() < n) {
        const int64_t done = lists.done.load();
        progress_meter_step(&meter, static_cast<int32_t>(n - done));
        if (crunch_context_poll(crunch, done)) {
            lists.abandoned.store(true);
        } else {
            list_build_release(&lists);
            std::this_thread::sleep_for(std::chrono::microseconds(WAIT_MICROSECONDS));
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
    for (list_builder& builder : lists.builders) {
        free(builder.length_top);
        free(builder.length_bottom);
    }
    list_build_merge(&lists);
    release_build_state(build);
    if (lists.abandoned.load())
        return false;
    if (n > 0)
        progress_meter_step(&meter, 0);
    crunch_context_poll(crunch, n);
    log_printf("\n");
    return true;
}

void match_graph_free(match_graph* graph)
{
    chunkpool_release_all(&graph->pool);
    free(graph->lists);
    free(graph->run_before);
    free(graph->run_after);
    graph->lists = nullptr;
    graph->run_before = nullptr;
    graph->run_after = nullptr;
}

void match_graph_release_run_after(match_graph* graph)
{
    free(graph->run_after);
    graph->run_after = nullptr;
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
        const match* literal = match_graph_matches(graph, pos);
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
        if (graph->run_before[pos] < graph->run_before[pos + 1]) {  // an equal byte above in the piece
            run_scratch->offset = 1;
            run_scratch->length = static_cast<uint16_t>(graph->run_before[pos] + 1);
            run_scratch->next = 0;
            weigh(run_scratch);
        }
        for (const match* e = match_graph_matches(graph, pos); e != nullptr; e = match_next(graph, e)) {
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
