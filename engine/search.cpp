// The cheapest-path search, in time near-linear in the data whatever the
// lengths of its matches. Path costs are sums of whole bits held in doubles,
// exact far beyond any stream this program writes.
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
//    highest target p - lo and then joins the queue of its family, the
//    pieces of one offset and one length class. When the search reaches
//    node t it first takes the key-smallest active deferred piece if it
//    beats what short pieces left there. Since the order is strict (1),
//    mixing the two ways gives the key-smallest step, the one-at-a-time
//    result.
//
// 4. Within a family, pieces join in decreasing source order, and a later
//    piece stays active at least as long as an earlier one: its lowest
//    target is max(p - hi of the class, bottom of the equal stretch at that
//    offset holding p - 1), and both fall as p falls. So a piece that joins
//    makes every queued piece with a larger key useless for good: the queue
//    drops them, keeps rising keys from front to back, and its front is
//    both the family's best and the first to expire. A heap holds the
//    fronts of the families, one entry per piece that becomes a front; an
//    entry whose piece has gone is dropped when it comes to the top, and a
//    front that has expired hands over to the piece behind it, whose key is
//    larger. (Lists made otherwise, where a later piece would expire first,
//    start a new queue for the family, so the result holds for any list.)
//    Each piece is queued, dropped and heaped at most once: O(1)
//    queue work and O(log families) heap work per long piece, O(length)
//    per short one, at most 18 pieces per entry, on long repeats too.
#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fatal.h"
#include "log_channel.h"
#include "progress_meter.h"

namespace {

// Pieces of at most this many lengths are applied at once.
enum { DIRECT_LENGTHS = 32, MAX_LENGTH = 65535 };

// Deferred pieces wait for their highest target at most MAX_LENGTH
// positions below their source, so a ring of this many buckets serves.
enum { BUCKETS = 65536 };

// A range of step lengths with one price.
struct length_piece {
    int32_t lo;
    int32_t hi;
};

// A long piece: every target from `source` - lo down to `lowest_target` is
// offered a step with this score and offset sum.
struct deferred_step {
    double score;
    uint32_t offset_sum;
    int32_t source;
    int32_t lowest_target;
    uint32_t serial;  // changes whenever the record is reused
    uint16_t offset;
    uint16_t family;  // piece index within its offset
    int32_t queue;    // the queue it joined
    int32_t next;     // next piece in its bucket, then behind it in its queue; or -1
    int32_t prev;     // ahead of it in its queue, or -1
};

// The pieces of one family in rising key order (see 4 above).
struct piece_queue {
    int32_t front;
    int32_t back;
};

// A queue front as the heap holds it: its key, copied, and the piece.
struct heap_entry {
    double score;
    int32_t source;
    uint32_t offset_sum;
    int32_t piece;
    uint32_t serial;
};

// The deferred pieces of one search.
struct deferred_pieces {
    std::vector<deferred_step> steps;
    std::vector<int32_t> free_steps;  // records to reuse
    std::vector<int32_t> buckets;     // BUCKETS heads, by highest target
    std::vector<int32_t> family_queue; // per offset and piece: its current queue, or -1
    std::vector<piece_queue> queues;
    std::vector<heap_entry> heap;
    size_t pieces_per_offset;
};

// The node store of the search, reused by every call: one search at a time.
// A plain array rather than a byte buffer: it passes 2^30 bytes for inputs
// above 33 million bytes.
path_node* s_nodes = nullptr;
size_t s_node_capacity = 0;

path_node* node_store_reserve(size_t count)
{
    if (count > s_node_capacity) {
        void* grown = realloc(s_nodes, count * sizeof(path_node));
        if (grown == nullptr)
            fatal_report(1, FATAL_VIA_STDERR, "error, can't reallocate memory\n");
        s_nodes = static_cast<path_node*>(grown);
        s_node_capacity = count;
    }
    return s_nodes;
}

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
               uint32_t offset_sum, double score)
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
bool preferred(const path_node* target, double score, bool literal, int32_t source, uint32_t offset_sum)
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

// True when the key (score, source descending, offset sum) of x is larger
// than that of y.
template <typename A, typename B>
bool key_larger(const A& x, const B& y)
{
    if (x.score != y.score)
        return x.score > y.score;
    if (x.source != y.source)
        return x.source < y.source;
    return x.offset_sum > y.offset_sum;
}

// Heap order: the key-smallest entry on top.
bool heap_below(const heap_entry& x, const heap_entry& y)
{
    return key_larger(x, y);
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

void deferred_pieces_init(deferred_pieces* d, int32_t offset_limit, size_t pieces_per_offset)
{
    d->steps.clear();
    d->free_steps.clear();
    d->buckets.assign(BUCKETS, -1);
    d->pieces_per_offset = pieces_per_offset;
    d->family_queue.assign((static_cast<size_t>(offset_limit) + 1) * pieces_per_offset, -1);
    d->queues.clear();
    d->heap.clear();
}

void heap_push_front(deferred_pieces* d, int32_t piece)
{
    const deferred_step& s = d->steps[static_cast<size_t>(piece)];
    d->heap.push_back({s.score, s.source, s.offset_sum, piece, s.serial});
    std::push_heap(d->heap.begin(), d->heap.end(), heap_below);
}

void release_piece(deferred_pieces* d, int32_t piece)
{
    d->steps[static_cast<size_t>(piece)].serial += 1;
    d->free_steps.push_back(piece);
}

// Removes the front of its queue; returns the new front or -1.
int32_t queue_pop_front(deferred_pieces* d, piece_queue* q)
{
    const int32_t gone = q->front;
    q->front = d->steps[static_cast<size_t>(gone)].next;
    if (q->front < 0)
        q->back = -1;
    else
        d->steps[static_cast<size_t>(q->front)].prev = -1;
    release_piece(d, gone);
    return q->front;
}

// A piece reaches its highest target: it joins its family's queue.
void queue_join(deferred_pieces* d, int32_t piece)
{
    deferred_step& s = d->steps[static_cast<size_t>(piece)];
    int32_t& mapped = d->family_queue[s.offset * d->pieces_per_offset + s.family];
    if (mapped >= 0) {
        const piece_queue& q = d->queues[static_cast<size_t>(mapped)];
        if (q.back >= 0 && d->steps[static_cast<size_t>(q.back)].lowest_target < s.lowest_target)
            mapped = -1;  // it would expire before the back: a queue of its own
    }
    if (mapped < 0) {
        mapped = static_cast<int32_t>(d->queues.size());
        d->queues.push_back({-1, -1});
    }
    piece_queue* q = &d->queues[static_cast<size_t>(mapped)];
    // Pieces behind which this one is key-smaller and lives at least as
    // long can never be best again.
    while (q->back >= 0 && key_larger(d->steps[static_cast<size_t>(q->back)], s)) {
        const int32_t gone = q->back;
        q->back = d->steps[static_cast<size_t>(gone)].prev;
        if (q->back < 0)
            q->front = -1;
        else
            d->steps[static_cast<size_t>(q->back)].next = -1;
        release_piece(d, gone);
    }
    s.queue = mapped;
    s.next = -1;
    s.prev = q->back;
    if (q->back >= 0)
        d->steps[static_cast<size_t>(q->back)].next = piece;
    else
        q->front = piece;
    q->back = piece;
    if (q->front == piece)
        heap_push_front(d, piece);
}

// Lets node p take the best deferred step whose targets include p.
void resolve_deferred(deferred_pieces* d, path_node* nodes, int32_t p)
{
    int32_t& bucket = d->buckets[static_cast<size_t>(p) % BUCKETS];
    for (int32_t i = bucket; i >= 0;) {
        const int32_t following = d->steps[static_cast<size_t>(i)].next;
        queue_join(d, i);
        i = following;
    }
    bucket = -1;
    while (!d->heap.empty()) {
        const heap_entry top = d->heap.front();
        const deferred_step& s = d->steps[static_cast<size_t>(top.piece)];
        if (s.serial == top.serial && s.lowest_target <= p) {
            if (preferred(&nodes[p], s.score, false, s.source, s.offset_sum))
                take_step(&nodes[p], s.source, nodes, s.offset, s.source - p, s.offset_sum, s.score);
            return;
        }
        std::pop_heap(d->heap.begin(), d->heap.end(), heap_below);
        d->heap.pop_back();
        if (s.serial != top.serial)
            continue;  // dropped behind a better piece
        // The front has expired: the next live piece of its queue takes over.
        piece_queue* q = &d->queues[static_cast<size_t>(s.queue)];
        int32_t front = queue_pop_front(d, q);
        while (front >= 0 && d->steps[static_cast<size_t>(front)].lowest_target > p)
            front = queue_pop_front(d, q);
        if (front >= 0)
            heap_push_front(d, front);
    }
}

// Offers the lengths lo .. hi of one entry from node p; a long piece waits
// for its targets when it may (its offset has a family of queues).
void offer_piece(deferred_pieces* d, path_node* nodes, int32_t p, uint16_t offset, int piece, int32_t lo,
                 int32_t hi, double score, uint32_t offset_sum, bool may_wait)
{
    if (!may_wait || hi - lo < DIRECT_LENGTHS) {
        const bool literal = offset == 0;
        for (int32_t length = lo; length <= hi; ++length) {
            path_node* target = &nodes[p - length];
            if (preferred(target, score, literal, p, offset_sum))
                take_step(target, p, nodes, offset, length, offset_sum, score);
        }
        return;
    }
    int32_t index;
    if (!d->free_steps.empty()) {
        index = d->free_steps.back();
        d->free_steps.pop_back();
    } else {
        index = static_cast<int32_t>(d->steps.size());
        d->steps.push_back({});
        d->steps.back().serial = 0;
    }
    deferred_step& s = d->steps[static_cast<size_t>(index)];
    int32_t& bucket = d->buckets[static_cast<size_t>(p - lo) % BUCKETS];
    s.score = score;
    s.offset_sum = offset_sum;
    s.source = p;
    s.lowest_target = p - hi;
    s.offset = offset;
    s.family = static_cast<uint16_t>(piece);
    s.queue = -1;
    s.next = bucket;
    s.prev = -1;
    bucket = index;
}

}  // namespace

path_node* search_buffer(const match_graph* graph, match_cost_fn cost, const encoding* model,
                         int literal_runs)
{
    const int32_t n = graph->size;
    progress_meter meter;
    progress_meter_start(&meter, "finding.cheapest.path.", n + 1, 0);

    path_node* nodes = node_store_reserve(static_cast<size_t>(n) + 1);
    memset(nodes, 0, (static_cast<size_t>(n) + 1) * sizeof(path_node));
    nodes[n].position = n;  // the end node; every other node starts unreached

    length_piece long_pieces[LENGTH_CLASSES];
    const int long_piece_count = long_length_pieces(model->tables->length_list, long_pieces);
    // Every piece of one offset costs the same wherever it starts: each
    // price is asked of the cost function once per search.
    const size_t pieces_per_offset = 2 + static_cast<size_t>(long_piece_count);
    // The tables by offset need only reach as far back as the data: a short
    // input's are short, however wide its window. An entry beyond them (in
    // lists not made from data) is priced and applied on the spot, which
    // gives the same steps.
    const int32_t offset_limit = std::min({graph->offset_limit, int32_t{65535}, std::max(n, int32_t{1})});
    std::vector<float> piece_costs((static_cast<size_t>(offset_limit) + 1) * pieces_per_offset,
                                   std::numeric_limits<float>::quiet_NaN());
    deferred_pieces deferred;
    deferred_pieces_init(&deferred, offset_limit, pieces_per_offset);

    // The prices of run matches (offset 1) by length, asked once each.
    std::vector<float> run_costs(MAX_LENGTH + 1, std::numeric_limits<float>::quiet_NaN());
    auto run_cost = [&](int32_t length) {
        float& known = run_costs[static_cast<size_t>(length)];
        if (std::isnan(known))
            known = step_cost(cost, model, 1, length);
        return known;
    };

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
            resolve_deferred(&deferred, nodes, p);

        // A literal run from the literal-run start into node p. The start
        // moves down to p once a run from it can no longer pay off.
        if (literal_runs) {
            const double slack = run_start->cost + 8.0 * run_count - node->cost;
            if (slack > 0 || run_count > 65535) {
                run_start = node;
                run_count = 0;
            } else {
                const double score = run_start->cost + (8.0 * run_count + 35);
                if (node->cost > score)
                    take_step(node, run_start->position, nodes, 0, run_count, run_start->offset_sum, score);
            }
        }

        // Run matches: one anchor stands for the cheapest way down to the
        // bottom of the current run of equal bytes.
        if (anchor != nullptr && anchor->position <= p + 65535 && anchor->position <= p + after[p]) {
            if (before[p] != 0) {
                const double x = anchor->cost + run_cost(before[anchor->position]);
                const double y = node->cost + run_cost(before[p]);
                if (y <= x)
                    anchor = node;
            }
        } else {
            anchor = before[p] != 0 ? node : nullptr;
        }
        if (anchor != nullptr && anchor != node) {
            const int32_t length = anchor->position - p;
            const float bits = run_cost(length);
            const double score = anchor->cost + bits;
            // A step the encoding cannot express is never taken, however
            // large the cost already accumulated.
            if (bits < IMPOSSIBLE_COST && node->cost > score)
                take_step(node, anchor->position, nodes, 1, length, anchor->offset_sum + 1, score);
        }

        // List steps from node p, one piece of lengths at a time.
        for (const match* e = list; e != nullptr; e = match_next(graph, e)) {
            const uint32_t sum = step_offset_sum(node->offset_sum, e->offset);
            const int32_t longest = e->length;
            const bool tabled = e->offset <= offset_limit;
            float* known = tabled ? &piece_costs[static_cast<size_t>(e->offset) * pieces_per_offset] : nullptr;
            auto offer = [&](int piece, int32_t lo, int32_t hi) {
                if (tabled && std::isnan(known[piece]))
                    known[piece] = step_cost(cost, model, e->offset, lo);
                const float bits = tabled ? known[piece] : step_cost(cost, model, e->offset, lo);
                if (bits < IMPOSSIBLE_COST)
                    offer_piece(&deferred, nodes, p, e->offset, piece, lo, hi, node->cost + bits, sum, tabled);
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
        resolve_deferred(&deferred, nodes, 0);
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
