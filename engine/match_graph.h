// Phase 1 of a crunch: for every position of the data, the list of candidate
// back-references the cheapest-path search may use, and the run counts of the
// stretches of equal bytes.
//
// Conventions: positions run 0 to n - 1; every match copies from above: a
// match with offset o and length L covering positions k to k + L - 1 states
// that those bytes equal the bytes at k + o to k + o + L - 1. The list of
// position i holds the matches whose top (highest covered position) is i.
#pragma once

#include <cstdint>

#include "byte_buffer.h"
#include "chunkpool.h"
#include "context_chains.h"

struct crunch_context;

// One candidate or path step. Offset 0 is a literal (length 1) or a literal
// run (longer); a non-zero offset is a copy from `offset` bytes above.
// Eight bytes: the link is a 32-bit handle into the graph's pool
// (match_next follows it), which halves the memory of the lists.
struct match {
    uint16_t offset;
    uint16_t length;
    uint32_t next;  // handle of the following entry of a list, or 0
};

// What only the build needs; released when the lists are complete.
//
// The same-byte chains are distances rather than records: chain_up[i] leads
// from position i to the next chained position of its byte value above it
// (0: none). The build looks at most 65535 positions above i, so a farther
// one is as good as none.
struct match_graph_build_state {
    uint16_t* chain_up;       // n + 1: distance from each position into its chain, or 0
    uint8_t* chained;         // n + 1: 1 for a position on its byte's chain
    // At the bottom of every stretch of equal bytes (across run pieces):
    // the distance up to the bottom of the next stretch of the same byte,
    // and to the next one that is longer; 0 for none within 65535.
    uint16_t* next_run;
    uint16_t* longer_run;
    context_chains contexts;  // shortcuts through the chains
};

// The lists hold 32-bit handles rather than pointers, and what only the
// build needs goes with it: the graph is the largest structure of a crunch,
// so every byte per position counts.
struct match_graph {
    chunkpool pool;              // every match of the graph
    uint32_t* lists;             // n + 1: handle of each position's list head; 0 at n
    uint16_t* run_before;        // n + 1: equal bytes directly below, per piece
    uint16_t* run_after;         // n + 1: bytes of the same run piece directly above; for the build only
    const uint8_t* data;         // the caller's bytes; must outlive the graph
    int32_t size;                // n
    int32_t offset_limit;        // largest offset a match may have
    match_graph_build_state build;
};

// Builds the whole graph of `input` with matches of offsets up to
// `offset_limit` (1 to 65535), drawing a progress bar and a final "\n", and
// reporting the phase's progress through the crunch's context. Returns false
// when the crunch's stop flag was seen set: the lists are then unfinished and
// the graph is only to be freed.
bool match_graph_build(crunch_context* crunch, match_graph* graph, const byte_buffer* input, int32_t offset_limit);

// Releases the pool and the arrays; the data is not touched.
void match_graph_free(match_graph* graph);

// Gives back `run_after` once the lists are built: the search and the graph
// walk tell from `run_before` whether a byte lies in the run piece of the
// byte above it (its count there is one less), and the crunch has no use
// for it beyond that.
void match_graph_release_run_after(match_graph* graph);

// Head of the list of `position`; none for position n.
inline const match* match_graph_matches(const match_graph* graph, int32_t position)
{
    const uint32_t head = graph->lists[position];
    return head == 0 ? nullptr : static_cast<const match*>(chunkpool_item(&graph->pool, head));
}

// The entry after `entry` in its list, or none.
inline const match* match_next(const match_graph* graph, const match* entry)
{
    return entry->next == 0 ? nullptr : static_cast<const match*>(chunkpool_item(&graph->pool, entry->next));
}

// False only for a match of length 1 whose offset is above 32.
bool match_usable(const match* candidate);

// The two choices the graph walk weighs at `position`: `single` (the literal
// entry or a single-byte copy of offset at most 32) and `best` (the longest
// usable match, ties to the smaller offset). Either output may be null; the
// outputs may point into the caller's scratch records.
void position_choices(const match_graph* graph, int32_t position, const match** single,
                      const match** best, match* single_scratch, match* run_scratch);

// A greedy parse straight from the graph: the statistics of the first
// optimisation pass come from it.
struct graph_walk {
    const match_graph* graph;
    int bonus_on;
    match single_scratch;
    match run_scratch;
    int32_t position;
};

void graph_walk_init(const match_graph* graph, graph_walk* walk);

// The next step from the top of the data down, or none at the end of a
// sweep with the bonus on (the end marker). A reading after the end marker
// runs a sweep with the bonus off and then one with it on. `walk` is a
// graph_walk; the signature is that of an enumeration step function.
const match* graph_walk_next(void* walk);
