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

// One candidate or path step. Offset 0 is a literal (length 1) or a literal
// run (longer); a non-zero offset is a copy from `offset` bytes above.
// Eight bytes: the link is a 32-bit handle into the graph's pool
// (match_next follows it), which halves the memory of the lists.
struct match {
    uint16_t offset;
    uint16_t length;
    uint32_t next;  // handle of the following entry of a list, or 0
};

// One entry of a same-byte chain, used while the graph is built.
struct chain_link {
    int32_t position;
    uint32_t next;  // handle of the next chained position of the same byte above, or 0
};

struct match_graph_entry {
    chain_link* chain;  // entry point into the position's same-byte chain
    match* list;        // head of the position's match list
};

struct match_graph {
    chunkpool pool;              // every chain_link and match of the graph
    match_graph_entry* entries;  // n + 1 entries
    uint16_t* run_before;        // n + 1: equal bytes directly below, per piece
    uint16_t* run_after;         // n + 1: bytes of the same run piece directly above
    const uint8_t* data;         // the caller's bytes; must outlive the graph
    int32_t size;                // n
    int32_t offset_limit;        // largest offset a match may have
    context_chains contexts;     // the build's shortcuts; gone after the build
};

// Builds the whole graph of `input` with matches of offsets up to
// `offset_limit` (1 to 65535), drawing a progress bar and a final "\n".
void match_graph_build(match_graph* graph, const byte_buffer* input, int32_t offset_limit);

// Releases the pool and the arrays; the data is not touched.
void match_graph_free(match_graph* graph);

// Head of the list of `position`; none for position n.
match* match_graph_matches(const match_graph* graph, int32_t position);

// The entry after `entry` in its list, or none.
inline const match* match_next(const match_graph* graph, const match* entry)
{
    return entry->next == 0 ? nullptr : static_cast<const match*>(chunkpool_item(&graph->pool, entry->next));
}

// The chained position after `link`, or none.
inline const chain_link* chain_link_next(const match_graph* graph, const chain_link* link)
{
    return link->next == 0 ? nullptr : static_cast<const chain_link*>(chunkpool_item(&graph->pool, link->next));
}

// Takes a match from the pool (a length above 65535 is stored as 65535),
// links it in front of `head` and returns it. A length of 0 ends the process.
match* match_push(match_graph* graph, match* head, int32_t length, int32_t offset);

// Builds the list of `position` from its chain; only during the build, which
// keeps the shortcuts it needs.
match* find_matches(match_graph* graph, int32_t position);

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
