// The search's deferred long pieces.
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
//    the impossible cost or more and are never taken.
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
#include "deferred_pieces.h"

#include <algorithm>

#include "search_steps.h"

namespace {

// Deferred pieces wait for their highest target at most 65535 positions
// (the longest match) below their source, so a ring of this many buckets
// serves.
enum { BUCKETS = 65536 };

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

}  // namespace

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

// Offers the lengths lo .. hi of one entry from node p; a long piece waits
// for its targets when it may (its offset has a family of queues).
void deferred_pieces_offer(deferred_pieces* d, const search_nodes* nodes, int32_t p, uint16_t offset, int piece,
                           int32_t lo, int32_t hi, double score, uint32_t offset_sum, bool may_wait)
{
    if (!may_wait || hi - lo < DIRECT_LENGTHS) {
        const bool literal = offset == 0;
        for (int32_t length = lo; length <= hi; ++length) {
            if (preferred(nodes, p - length, score, literal, p, offset_sum))
                take_step(nodes, p - length, offset, length, offset_sum, score);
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

// Lets node p take the best deferred step whose targets include p.
void deferred_pieces_resolve(deferred_pieces* d, const search_nodes* nodes, int32_t p)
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
            if (preferred(nodes, p, s.score, false, s.source, s.offset_sum))
                take_step(nodes, p, s.offset, s.source - p, s.offset_sum, s.score);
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
