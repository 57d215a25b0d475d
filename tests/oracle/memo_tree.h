// A radix tree with 11-bit digits that maps unsigned 32-bit keys to
// pointers; the class-list oracle remembers the result of every state of its
// memoised programme in one. Nodes come from the tree's own pool, so clearing
// the tree frees them all at once.
#pragma once

#include <cstdint>

#include "chunkpool.h"

enum { MEMO_DIGIT_BITS = 11, MEMO_SLOTS = 1 << MEMO_DIGIT_BITS };

struct memo_tree {
    int32_t levels;  // digit levels; 0 for a new or cleared tree
    void* root;      // with 0 levels the value under key 0, else the top node
    chunkpool pool;  // every node: MEMO_SLOTS pointer slots
};

void memo_tree_init(memo_tree* tree);

// Stores `value` under `key`, replacing what was there. Grows the tree at the
// top when the key needs more digits.
void memo_tree_put(memo_tree* tree, uint32_t key, void* value);

// The value under `key`, or none. Inline: the oracle asks for every state
// of its programme sixteen times.
inline void* memo_tree_get(const memo_tree* tree, uint32_t key)
{
    const int32_t shift = MEMO_DIGIT_BITS * tree->levels;
    if (shift < 32 && (key >> shift) != 0)
        return nullptr;  // the key has a digit the tree does not have
    void* current = tree->root;
    for (int32_t level = tree->levels - 1; level >= 0 && current != nullptr; --level)
        current = static_cast<void**>(current)[(key >> (MEMO_DIGIT_BITS * level)) & (MEMO_SLOTS - 1)];
    return current;
}

// Called for every value slot of every lowest node while the tree is emptied.
typedef void (*memo_tree_visitor)(void* value, void* user);

// Empties the tree and releases its pool; `visitor` may be none. The tree must
// be initialised again before further use.
void memo_tree_clear(memo_tree* tree, memo_tree_visitor visitor, void* user);
