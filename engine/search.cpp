// The cheapest-path search, in time near-linear in the data whatever the
// lengths of its matches. Path costs are sums of whole bits held in doubles,
// exact far beyond any stream this program writes. Each node is handled by
// one step of each kind in a fixed order: the long list pieces that reach
// it, a literal run into it, a run match into it, then the list steps from
// it. The long pieces, and why deferring them changes no step, are in
// deferred_pieces.cpp.
#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "crunch_context.h"
#include "deferred_pieces.h"
#include "fatal.h"
#include "log_channel.h"
#include "progress_meter.h"
#include "search_steps.h"

namespace {

enum { MAX_LENGTH = 65535 };

// The costs the search reads lie at most MAX_LENGTH below the node it handles
// (the targets of its steps) and MAX_LENGTH + 1 above (a literal run's start,
// a run match's anchor): a ring of this many nodes holds them all, and every
// slot's earlier node lies beyond them. Data shorter than the ring keeps the
// cost of every node.
enum { COST_RING = 1 << 18 };

// A range of step lengths with one price.
struct length_piece {
    int32_t lo;
    int32_t hi;
};

void* node_store_grow(void* block, size_t count, size_t size)
{
    void* grown = realloc(block, count * size);
    if (grown == nullptr)
        fatal_report(1, FATAL_VIA_STDERR, "error, can't reallocate memory\n");
    return grown;
}

// The nodes of a search of n positions, every one unreached with cost 0.
search_nodes node_store_reserve(path_node_store* store, int32_t n)
{
    const size_t count = static_cast<size_t>(n) + 1;
    size_t ring = 1;
    while (ring < count && ring < COST_RING)
        ring *= 2;
    if (count > store->capacity) {
        store->steps = static_cast<path_step*>(node_store_grow(store->steps, count, sizeof(path_step)));
        store->capacity = count;
    }
    if (ring > store->ring) {
        store->costs = static_cast<path_cost*>(node_store_grow(store->costs, ring, sizeof(path_cost)));
        store->ring = ring;
    }
    memset(store->steps, 0, count * sizeof(path_step));
    memset(store->costs, 0, ring * sizeof(path_cost));
    return {store->steps, store->costs, static_cast<uint32_t>(ring - 1)};
}

float step_cost(match_cost_fn cost, const encoding* model, uint16_t offset, int32_t length)
{
    const match step = {offset, static_cast<uint16_t>(length), 0};
    return cost(&step, model);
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

// A list entry from one source, with what its steps cost and sum.
struct source_entry {
    float bits[3];  // the cost of its steps of length 1, 2 and of the first long piece; inf: none
    uint32_t sum;   // the offset sum of its steps
    uint16_t offset;
    uint16_t length;
};

// One search's working state.
struct search_state {
    const match_graph* graph;
    match_cost_fn cost;
    const encoding* model;
    search_nodes nodes;
    length_piece long_pieces[LENGTH_CLASSES];
    int long_piece_count;
    // Every piece of one offset costs the same wherever it starts: each
    // price is asked of the cost function once per search, by offset and
    // piece (NaN until asked).
    size_t pieces_per_offset;
    int32_t offset_limit;  // the largest offset with prices in the table
    std::vector<float> piece_costs;
    std::vector<float> run_costs;  // run matches (offset 1) by length
    deferred_pieces deferred;
    // True when the cost function is the encoding model's, whose price of a
    // step is an offset part plus a length part: then of one source's
    // entries the cheapest for one length group is the cheapest for every
    // length of the group, and the others need not be offered there.
    bool prices_split;
    std::vector<source_entry> entries;  // of the source being handled, that have long lengths
    int32_t run_start;  // literal-run start
    int32_t run_count;  // literal-run count: run_start - p
    int32_t anchor;     // run anchor, or -1
    int32_t piece_top;  // the top of the run piece of the node being handled
};

void search_state_init(search_state* s, const match_graph* graph, match_cost_fn cost, const encoding* model,
                       search_nodes nodes)
{
    const int32_t n = graph->size;
    s->graph = graph;
    s->cost = cost;
    s->model = model;
    s->nodes = nodes;
    s->long_piece_count = long_length_pieces(model->tables->length_list, s->long_pieces);
    s->pieces_per_offset = 2 + static_cast<size_t>(s->long_piece_count);
    // The tables by offset need only reach as far back as the data: a short
    // input's are short, however wide its window. An entry beyond them (in
    // lists not made from data) is priced and applied on the spot, which
    // gives the same steps.
    s->offset_limit = std::min({graph->offset_limit, int32_t{65535}, std::max(n, int32_t{1})});
    s->piece_costs.assign((static_cast<size_t>(s->offset_limit) + 1) * s->pieces_per_offset,
                          std::numeric_limits<float>::quiet_NaN());
    s->run_costs.assign(MAX_LENGTH + 1, std::numeric_limits<float>::quiet_NaN());
    deferred_pieces_init(&s->deferred, s->offset_limit, s->pieces_per_offset);
    s->prices_split = cost == match_cost;
    s->entries.clear();
    s->run_start = n;
    s->run_count = 0;
    s->anchor = -1;
    s->piece_top = n;
}

float run_cost(search_state* s, int32_t length)
{
    float& known = s->run_costs[static_cast<size_t>(length)];
    if (std::isnan(known))
        known = step_cost(s->cost, s->model, 1, length);
    return known;
}

// A literal run from the literal-run start into node p. The start moves down
// to p once a run from it can no longer pay off.
void find_literal_run(search_state* s, int32_t p)
{
    const path_cost* node = node_cost(&s->nodes, p);
    const path_cost* start = node_cost(&s->nodes, s->run_start);
    const double slack = start->cost + 8.0 * s->run_count - node->cost;
    if (slack > 0 || s->run_count > 65535) {
        s->run_start = p;
        s->run_count = 0;
        return;
    }
    const double score = start->cost + (8.0 * s->run_count + 35);
    if (node->cost > score)
        take_step(&s->nodes, p, 0, s->run_count, start->offset_sum, score);
}

// A run match into node p: one anchor stands for the cheapest way down to
// the bottom of the current run of equal bytes.
void find_run_match(search_state* s, int32_t p)
{
    const uint16_t* before = s->graph->run_before;
    // p lies in the piece of p + 1 when it is the byte directly below p + 1
    // in that piece; the end node is a piece of its own.
    if (p == s->graph->size || !(before[p] < before[p + 1]))
        s->piece_top = p;
    const path_cost* node = node_cost(&s->nodes, p);
    int32_t anchor = s->anchor;
    if (anchor >= 0 && anchor <= p + 65535 && anchor <= s->piece_top) {
        if (before[p] != 0) {
            const double x = node_cost(&s->nodes, anchor)->cost + run_cost(s, before[anchor]);
            const double y = node->cost + run_cost(s, before[p]);
            if (y <= x)
                anchor = p;
        }
    } else {
        anchor = before[p] != 0 ? p : -1;
    }
    s->anchor = anchor;
    if (anchor < 0 || anchor == p)
        return;
    const path_cost* from = node_cost(&s->nodes, anchor);
    const int32_t length = anchor - p;
    const float bits = run_cost(s, length);
    const double score = from->cost + bits;
    // A step the encoding cannot express is never taken, however large the
    // cost already accumulated.
    if (bits < IMPOSSIBLE_COST && node->cost > score)
        take_step(&s->nodes, p, 1, length, from->offset_sum + 1, score);
}

// The price of the lengths of piece `piece` of an entry at `offset`, asked
// of the cost function once per search for a tabled offset.
float piece_bits(search_state* s, uint16_t offset, int piece, int32_t lo)
{
    if (offset > s->offset_limit)
        return step_cost(s->cost, s->model, offset, lo);
    float& known = s->piece_costs[static_cast<size_t>(offset) * s->pieces_per_offset + static_cast<size_t>(piece)];
    if (std::isnan(known))
        known = step_cost(s->cost, s->model, offset, lo);
    return known;
}

// Offers the lengths lo .. hi (of piece `piece`) of the entry at `offset`
// from node p.
void offer_lengths(search_state* s, int32_t p, uint16_t offset, uint32_t sum, int piece, int32_t lo, int32_t hi)
{
    const float bits = piece_bits(s, offset, piece, lo);
    if (bits < IMPOSSIBLE_COST)
        deferred_pieces_offer(&s->deferred, &s->nodes, p, offset, piece, lo, hi,
                              node_cost(&s->nodes, p)->cost + bits, sum, offset <= s->offset_limit);
}

// Offers the long pieces of the lengths lo .. hi of one entry.
void offer_long_lengths(search_state* s, int32_t p, uint16_t offset, uint32_t sum, int32_t lo, int32_t hi)
{
    for (int k = 0; k < s->long_piece_count && s->long_pieces[k].lo <= hi; ++k) {
        const int32_t from = std::max(lo, s->long_pieces[k].lo);
        const int32_t to = std::min(hi, s->long_pieces[k].hi);
        if (from <= to)
            offer_lengths(s, p, offset, sum, 2 + k, from, to);
    }
}

// Every length of every entry, one piece of lengths at a time.
void offer_every_entry(search_state* s, int32_t p, const match* list)
{
    const path_cost* node = node_cost(&s->nodes, p);
    for (const match* e = list; e != nullptr; e = match_next(s->graph, e)) {
        const uint32_t sum = step_offset_sum(node->offset_sum, e->offset);
        offer_lengths(s, p, e->offset, sum, 0, 1, 1);
        if (e->length >= 2)
            offer_lengths(s, p, e->offset, sum, 1, 2, 2);
        offer_long_lengths(s, p, e->offset, sum, 3, e->length);
    }
}

// True when entry a's steps of group g are key-smaller than b's: one
// source, one length, so the price decides, then the offset sum.
bool entry_before(const source_entry& a, const source_entry& b, int g)
{
    if (a.bits[g] != b.bits[g])
        return a.bits[g] < b.bits[g];
    return a.sum < b.sum;
}

// Of one source's entries only those offered that win some target against
// the source's other entries (see prices_split): for length 1 and for
// length 2 the cheapest entry that reaches it; for the long lengths, in the
// order of the entries' prices, each entry from just past the longest entry
// before it. A step that loses to another of its own source at the same
// target never holds that target, so the nodes come out the same.
void offer_cheapest_entries(search_state* s, int32_t p, const match* list)
{
    const path_cost* node = node_cost(&s->nodes, p);
    std::vector<source_entry>& entries = s->entries;
    entries.clear();
    const float none = std::numeric_limits<float>::infinity();
    // Every step of the source adds its offset to the same rounded sum.
    const uint64_t rounded = static_cast<uint64_t>(static_cast<float>(node->offset_sum));
    const int32_t first_long = s->long_piece_count > 0 ? s->long_pieces[0].lo : MAX_LENGTH + 1;
    source_entry best[2] = {};
    bool found[2] = {false, false};
    for (const match* e = list; e != nullptr; e = match_next(s->graph, e)) {
        const uint32_t sum = static_cast<uint32_t>(rounded + e->offset);
        if (e->offset == 0) {
            offer_lengths(s, p, 0, sum, 0, 1, 1);  // the literal entry
            continue;
        }
        source_entry entry;
        entry.offset = e->offset;
        entry.length = e->length;
        entry.sum = sum;
        entry.bits[0] = piece_bits(s, e->offset, 0, 1);
        entry.bits[1] = e->length >= 2 ? piece_bits(s, e->offset, 1, 2) : none;
        entry.bits[2] = e->length >= first_long ? piece_bits(s, e->offset, 2, first_long) : none;
        for (int g = 0; g < 3; ++g)
            entry.bits[g] = entry.bits[g] < IMPOSSIBLE_COST ? entry.bits[g] : none;
        for (int g = 0; g < 2; ++g) {
            if (entry.bits[g] != none && (!found[g] || entry_before(entry, best[g], g))) {
                best[g] = entry;
                found[g] = true;
            }
        }
        if (entry.bits[2] != none)
            entries.push_back(entry);
    }
    for (int g = 0; g < 2; ++g) {
        if (found[g])
            offer_lengths(s, p, best[g].offset, best[g].sum, g, g + 1, g + 1);
    }
    // Lists are built in rising offsets, from the tail: mostly in order
    // from the back, so an insertion sort from there is nearly linear.
    std::reverse(entries.begin(), entries.end());
    for (size_t k = 1; k < entries.size(); ++k) {
        if (!entry_before(entries[k], entries[k - 1], 2))
            continue;
        const source_entry moved = entries[k];
        size_t at = k;
        for (; at > 0 && entry_before(moved, entries[at - 1], 2); --at)
            entries[at] = entries[at - 1];
        entries[at] = moved;
    }
    int32_t covered = 2;  // the long lengths up to here go to cheaper entries
    for (const source_entry& entry : entries) {
        if (entry.length > covered) {
            offer_long_lengths(s, p, entry.offset, entry.sum, covered + 1, entry.length);
            covered = entry.length;
        }
    }
}

// The list steps from node p.
void offer_list_steps(search_state* s, int32_t p, const match* list)
{
    if (s->prices_split)
        offer_cheapest_entries(s, p, list);
    else
        offer_every_entry(s, p, list);
}

}  // namespace

void path_node_store_release(path_node_store* store)
{
    free(store->steps);
    free(store->costs);
    store->steps = nullptr;
    store->capacity = 0;
    store->costs = nullptr;
    store->ring = 0;
}

const search_path* search_buffer(crunch_context* crunch, const match_graph* graph, match_cost_fn cost,
                                 const encoding* model, int literal_runs)
{
    const int32_t n = graph->size;
    progress_meter meter;
    progress_meter_start(&meter, "finding.cheapest.path.", n + 1, 0);

    // The end node and every other node start unreached: no step, cost 0.
    const search_nodes nodes = node_store_reserve(&crunch->nodes, n);

    search_state state;
    search_state_init(&state, graph, cost, model, nodes);
    int32_t p = n;
    while (p > 0) {
        const match* list = match_graph_matches(graph, p - 1);
        if (list == nullptr) {
            log_printf("No matches at len %d.\n", p);
            break;
        }
        // The lowest node a step from p can reach takes its slot of the
        // ring, unreached.
        if (p > MAX_LENGTH)
            *node_cost(&nodes, p - MAX_LENGTH) = {0.0, 0};
        if (p < n)
            deferred_pieces_resolve(&state.deferred, &nodes, p);
        if (literal_runs)
            find_literal_run(&state, p);
        find_run_match(&state, p);
        offer_list_steps(&state, p, list);

        p -= 1;
        state.run_count += 1;
        progress_meter_step(&meter, p);
        if (crunch_context_poll(crunch, n - p))
            return nullptr;
    }
    // Node 0 is never a source, but long pieces may still reach it.
    if (p == 0 && n > 0)
        deferred_pieces_resolve(&state.deferred, &nodes, 0);
    log_printf("\n");
    crunch->nodes.path = {nodes.steps, node_cost(&nodes, 0)->cost};
    return &crunch->nodes.path;
}

void path_walk_init(const search_path* path, path_walk* walk)
{
    walk->steps = path != nullptr ? path->steps : nullptr;
    walk->position = 0;
    walk->step = {0, 0, 0};
}

const match* path_walk_next(void* context)
{
    path_walk* walk = static_cast<path_walk*>(context);
    if (walk->steps == nullptr)
        return nullptr;
    const path_step step = walk->steps[walk->position];
    walk->position = step.length != 0 ? walk->position + step.length : 0;
    walk->step = {step.offset, step.length, 0};
    return &walk->step;
}
