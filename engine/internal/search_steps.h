// What every kind of step of the cheapest-path search shares: how a target
// node takes a step, the order in which list steps compete for a target, and
// the offset sum that breaks their ties. For the search and its deferred
// pieces; not part of the search's interface.
#pragma once

#include <cstdint>

#include "search.h"

// The offset sum of a list step: the source's sum rounded to a 32-bit float,
// plus the offset, wrapping modulo 2^32.
inline uint32_t step_offset_sum(uint32_t source_sum, uint16_t offset)
{
    const uint64_t rounded = static_cast<uint64_t>(static_cast<float>(source_sum));
    return static_cast<uint32_t>(rounded + offset);
}

// The nodes of one search: the step of every position, and the cost and
// offset sum of the positions it may still read, position k at k & mask.
struct search_nodes {
    path_step* steps;
    path_cost* costs;
    uint32_t mask;
};

inline path_cost* node_cost(const search_nodes* nodes, int32_t position)
{
    return &nodes->costs[static_cast<uint32_t>(position) & nodes->mask];
}

// Node `target` takes the step of `length` at `offset` from the node `length`
// positions above it.
inline void take_step(const search_nodes* nodes, int32_t target, uint16_t offset, int32_t length,
                      uint32_t offset_sum, double score)
{
    path_cost* c = node_cost(nodes, target);
    c->cost = score;
    c->offset_sum = offset_sum;
    nodes->steps[target] = {offset, static_cast<uint16_t>(length)};
}

// True when a list step (score, literal, source, offset sum) is preferred to
// what node `target` holds; an unreached target takes any step.
inline bool preferred(const search_nodes* nodes, int32_t target, double score, bool literal, int32_t source,
                      uint32_t offset_sum)
{
    const path_step held = nodes->steps[target];
    const path_cost* c = node_cost(nodes, target);
    if (held.length == 0 || score < c->cost)
        return true;
    if (score > c->cost)
        return false;
    const bool held_literal = held.offset == 0;
    if (literal != held_literal)
        return literal;
    const int32_t held_source = target + held.length;
    if (source != held_source)
        return source > held_source;
    return offset_sum < c->offset_sum;
}
