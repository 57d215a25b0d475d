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

// `target` takes the step of `length` at `offset` from the node `length`
// positions above it.
inline void take_step(path_node* target, uint16_t offset, int32_t length, uint32_t offset_sum, double score)
{
    target->cost = score;
    target->offset_sum = offset_sum;
    target->step.offset = offset;
    target->step.length = static_cast<uint16_t>(length);
}

// True when a list step (score, literal, source, offset sum) is preferred to
// what `target`, the node of position `target_position`, holds; an unreached
// target takes any step.
inline bool preferred(const path_node* target, int32_t target_position, double score, bool literal, int32_t source,
                      uint32_t offset_sum)
{
    if (target->step.length == 0 || score < target->cost)
        return true;
    if (score > target->cost)
        return false;
    const bool held_literal = target->step.offset == 0;
    if (literal != held_literal)
        return literal;
    const int32_t held_source = target_position + target->step.length;
    if (source != held_source)
        return source > held_source;
    return offset_sum < target->offset_sum;
}
