// The cheapest-path search, in time near-linear in the data whatever the
// lengths of its matches.
//
// Why a whole range of lengths can be handled at once, with the same result
// as trying every length of every listed match one at a time in list order:
//
// 1. The steps into one target t compete by a strict order. Steps from the
//    lists are applied to t before t itself is handled, from the highest
//    source first and, within one source, in list order. The rule is: take
//    the step when t is unreached or its score is lower; at an equal score
//    take it when it is a literal, or when it comes from the same source as
//    the step t holds and its offset sum is not larger. Let key(step) =
//    (score ascending, literal first, source descending, offset sum
//    ascending). Suppose t holds the key-smallest step so far and a step x
//    of equal score arrives. If x is a literal it is key-smaller (a literal
//    comes from the source t + 1, whose list ends with its only literal
//    entry: nothing arrives after it) and the rule takes it. If x comes from
//    a lower source than the held step, it is key-larger and the rule keeps
//    the held step. If it comes from the same source, the rule takes it
//    exactly when its offset sum is not larger: key-smaller, or equal; two
//    steps of one source into one target have the same length, and with an
//    equal offset sum the same offset, so equal keys mean equal nodes. By
//    induction t ends up holding the key-smallest list step, whatever order
//    the steps arrive in. Run matches and literal runs come afterwards and
//    win only at a strictly lower score, as in the one-at-a-time rule.
//
// 2. For one list entry (offset o, length l) at source p, a step of length L
//    costs 1 + the offset's code in the list of L's group (1, 2, or 3 and
//    more) + L's length code; for every L >= 3 of one length class that is
//    one number. Its offset sum does not depend on L at all. So the lengths
//    1, 2, and each length class cut to [3, l] form pieces: every target of
//    a piece, p - hi .. p - lo, is offered a step with one score, one offset
//    sum and one source. The cost function is called once per piece, at the
//    piece's shortest length; lengths past the end of the length list cost
//    100000000 bits or more and are never taken.
//
// 3. A short piece is applied to its targets at once, comparing keys. A long
//    one is deferred: it waits in a bucket until the search reaches its
//    highest target p - lo, then sits in a heap ordered by key until it is
//    best for a target or has passed its lowest target p - hi. When the
//    search reaches node t it first takes the best active deferred piece if
//    it beats what short pieces left there. Since the order is strict (1),
//    mixing the two ways gives the key-smallest step, the one-at-a-time
//    result. Each piece enters and leaves the heap once: O(log n) per long
//    piece, O(length) per short one, at most 18 pieces per entry.
#include "search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "byte_buffer.h"
#include "log_channel.h"
#include "progress_meter.h"

namespace {

// Pieces of at most this many lengths are applied at once.
enum { DIRECT_LENGTHS = 32, MAX_LENGTH = 65535 };

// A range of step lengths with one price.
struct length_piece {
    int32_t lo;
    int32_t hi;
};

// A long piece waiting for its targets: every target from `source` - lo
// down to `lowest_target` is offered a step with this score and offset sum.
struct deferred_step {
    float score;
    uint32_t offset_sum;
    int32_t source;
    int32_t lowest_target;
    uint16_t offset;
    int32_t next;  // next piece waiting in the same bucket, or -1
};

// The stores of the search, reused by every call: one search at a time.
byte_buffer s_nodes = {nullptr, 0, 0};
std::vector<deferred_step> s_deferred;
std::vector<int32_t> s_bucket_heads;
std::vector<int32_t> s_heap;
std::vector<float> s_piece_costs;  // per offset and piece, bits; NaN until asked

uint32_t step_offset_sum(uint32_t source_sum, uint16_t offset)
{
    // The source's sum rounded to a 32-bit float, plus the offset, wrapping
    // modulo 2^32.
    const uint64_t rounded = static_cast<uint64_t>(static_cast<float>(source_sum));
    return static_cast<uint32_t>(rounded + offset);
}

float step_cost(match_cost_fn cost, const encoding* model, uint16_t offset, int32_t length)
{
    const match step = {offset, static_cast<uint16_t>(length), 0};
    return cost(&step, model);
}

void take_step(path_node* target, int32_t source, path_node* nodes, uint16_t offset, int32_t length,
               uint32_t offset_sum, float score)
{
    target->position = source - length;
    target->step.offset = offset;
    target->step.length = static_cast<uint16_t>(length);
    target->step.next = 0;
    target->offset_sum = offset_sum;
    target->cost = score;
    target->link = &nodes[source];
}

// True when a list step (score, literal, source, offset sum) is preferred to
// what `target` holds; an unreached target takes any step.
bool preferred(const path_node* target, float score, bool literal, int32_t source, uint32_t offset_sum)
{
    if (target->step.length == 0 || score < target->cost)
        return true;
    if (score > target->cost)
        return false;
    const bool held_literal = target->step.offset == 0;
    if (literal != held_literal)
        return literal;
    const int32_t held_source = target->position + target->step.length;
    if (source != held_source)
        return source > held_source;
    return offset_sum < target->offset_sum;
}

// Heap order: the key-smallest deferred step on top.
bool heap_below(int32_t a, int32_t b)
{
    const deferred_step& x = s_deferred[static_cast<size_t>(a)];
    const deferred_step& y = s_deferred[static_cast<size_t>(b)];
    if (x.score != y.score)
        return x.score > y.score;
    if (x.source != y.source)
        return x.source < y.source;
    return x.offset_sum > y.offset_sum;
}

// The pieces of lengths 3 and more: the length classes cut to [3, end of
// the length list).
int long_length_pieces(const value_class* lengths, length_piece* pieces)
{
    int count = 0;
    for (const value_class* c = lengths; c != nullptr; c = c->next) {
        const int32_t hi = std::min<int32_t>(c->base + (1 << c->width) - 1, MAX_LENGTH);
        const int32_t lo = std::max<int32_t>(c->base, 3);
        if (lo <= hi)
            pieces[count++] = {lo, hi};
        if (hi == MAX_LENGTH)
            break;
    }
    return count;
}

// Lets node p take the best deferred step whose targets include p.
void resolve_deferred(path_node* nodes, int32_t p)
{
    for (int32_t i = s_bucket_heads[static_cast<size_t>(p)]; i >= 0; i = s_deferred[static_cast<size_t>(i)].next) {
        s_heap.push_back(i);
        std::push_heap(s_heap.begin(), s_heap.end(), heap_below);
    }
    while (!s_heap.empty() && s_deferred[static_cast<size_t>(s_heap.front())].lowest_target > p) {
        std::pop_heap(s_heap.begin(), s_heap.end(), heap_below);
        s_heap.pop_back();
    }
    if (s_heap.empty())
        return;
    const deferred_step& best = s_deferred[static_cast<size_t>(s_heap.front())];
    if (preferred(&nodes[p], best.score, false, best.source, best.offset_sum))
        take_step(&nodes[p], best.source, nodes, best.offset, best.source - p, best.offset_sum, best.score);
}

// Offers the lengths lo .. hi of one entry from node p.
void offer_piece(path_node* nodes, int32_t p, uint16_t offset, int32_t lo, int32_t hi, float score,
                 uint32_t offset_sum)
{
    if (hi - lo < DIRECT_LENGTHS) {
        const bool literal = offset == 0;
        for (int32_t length = lo; length <= hi; ++length) {
            path_node* target = &nodes[p - length];
            if (preferred(target, score, literal, p, offset_sum))
                take_step(target, p, nodes, offset, length, offset_sum, score);
        }
        return;
    }
    const int32_t index = static_cast<int32_t>(s_deferred.size());
    const size_t bucket = static_cast<size_t>(p - lo);
    s_deferred.push_back({score, offset_sum, p, p - hi, offset, s_bucket_heads[bucket]});
    s_bucket_heads[bucket] = index;
}

}  // namespace

path_node* search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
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
    s_deferred.clear();
    s_heap.clear();
    s_bucket_heads.assign(static_cast<size_t>(n) + 1, -1);

    length_piece long_pieces[LENGTH_CLASSES];
    const int long_piece_count = long_length_pieces(model->tables->length_list, long_pieces);
    // Every piece of one offset costs the same wherever it starts: each
    // price is asked of the cost function once per search.
    const size_t pieces_per_offset = 2 + static_cast<size_t>(long_piece_count);
    s_piece_costs.assign(size_t{65536} * pieces_per_offset, std::numeric_limits<float>::quiet_NaN());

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
        if (p < n)
            resolve_deferred(nodes, p);

        // A literal run from the literal-run start into node p. The start
        // moves down to p once a run from it can no longer pay off.
        if (literal_runs) {
            const double slack = static_cast<double>(run_start->cost) + 8.0 * run_count -
                                 static_cast<double>(node->cost);
            if (slack > 0 || run_count > 65535) {
                run_start = node;
                run_count = 0;
            } else {
                const float score = run_start->cost + static_cast<float>(8 * run_count + 35);
                if (node->cost > score)
                    take_step(node, run_start->position, nodes, 0, run_count, run_start->offset_sum, score);
            }
        }

        // Run matches: one anchor stands for the cheapest way down to the
        // bottom of the current run of equal bytes.
        if (anchor != nullptr && anchor->position <= p + 65535 && anchor->position <= p + after[p]) {
            if (before[p] != 0) {
                const float x = anchor->cost + step_cost(cost, model, 1, before[anchor->position]);
                const float y = node->cost + step_cost(cost, model, 1, before[p]);
                if (y <= x)
                    anchor = node;
            }
        } else {
            anchor = before[p] != 0 ? node : nullptr;
        }
        if (anchor != nullptr && anchor != node) {
            const int32_t length = anchor->position - p;
            const float bits = step_cost(cost, model, 1, length);
            const float score = anchor->cost + bits;
            // A step the encoding cannot express is never taken, however
            // large the cost already accumulated.
            if (bits < IMPOSSIBLE_COST && node->cost > score)
                take_step(node, anchor->position, nodes, 1, length, anchor->offset_sum + 1, score);
        }

        // List steps from node p, one piece of lengths at a time.
        for (const match* e = list; e != nullptr; e = match_next(graph, e)) {
            const uint32_t sum = step_offset_sum(node->offset_sum, e->offset);
            const int32_t longest = e->length;
            float* known = &s_piece_costs[static_cast<size_t>(e->offset) * pieces_per_offset];
            auto offer = [&](int piece, int32_t lo, int32_t hi) {
                if (std::isnan(known[piece]))
                    known[piece] = step_cost(cost, model, e->offset, lo);
                const float bits = known[piece];
                if (bits < IMPOSSIBLE_COST)
                    offer_piece(nodes, p, e->offset, lo, hi, node->cost + bits, sum);
            };
            offer(0, 1, 1);
            if (longest >= 2)
                offer(1, 2, 2);
            for (int k = 0; k < long_piece_count && long_pieces[k].lo <= longest; ++k)
                offer(2 + k, long_pieces[k].lo, std::min(long_pieces[k].hi, longest));
        }

        p -= 1;
        run_count += 1;
        progress_meter_step(&meter, p);
    }
    // Node 0 is never a source, but long pieces may still reach it.
    if (p == 0 && n > 0)
        resolve_deferred(nodes, 0);
    log_printf("\n");
    return &nodes[0];
}

void path_walk_init(path_node* path, path_walk* walk)
{
    walk->start = path;
    walk->current = path;
}

const match* path_walk_next(void* context)
{
    path_walk* walk = static_cast<path_walk*>(context);
    path_node* node = walk->current;
    if (node == nullptr)
        return nullptr;
    walk->current = node->link != nullptr ? node->link : walk->start;
    return &node->step;
}
