#include "memo_tree.h"

namespace {

// True when `key` has a set bit at or above the digits of `levels` levels.
bool exceeds(uint32_t key, int32_t levels)
{
    const int32_t shift = MEMO_DIGIT_BITS * levels;
    return shift < 32 && (key >> shift) != 0;
}

uint32_t digit(uint32_t key, int32_t level)
{
    return (key >> (MEMO_DIGIT_BITS * level)) & (MEMO_SLOTS - 1);
}

void** new_node(memo_tree* tree)
{
    return static_cast<void**>(chunkpool_get_zeroed(&tree->pool));
}

void clear_slot(void** slot, int32_t height, memo_tree_visitor visitor, void* user)
{
    if (height > 0) {
        void** node = static_cast<void**>(*slot);
        if (node != nullptr) {
            for (int32_t i = MEMO_SLOTS - 1; i >= 0; --i)
                clear_slot(&node[i], height - 1, visitor, user);
        }
    } else if (visitor != nullptr) {
        visitor(*slot, user);
    }
    *slot = nullptr;
}

}  // namespace

void memo_tree_init(memo_tree* tree)
{
    tree->levels = 0;
    tree->root = nullptr;
    chunkpool_prepare(&tree->pool, static_cast<int32_t>(sizeof(void*) * MEMO_SLOTS));
}

void memo_tree_put(memo_tree* tree, uint32_t key, void* value)
{
    // The old root holds exactly the keys whose higher digits are 0, which is
    // where slot 0 of a new top node leads: no entry moves.
    while (exceeds(key, tree->levels)) {
        void** top = new_node(tree);
        top[0] = tree->root;
        tree->root = top;
        tree->levels += 1;
    }
    void** slot = &tree->root;
    for (int32_t level = tree->levels - 1; level >= 0; --level) {
        if (*slot == nullptr)
            *slot = new_node(tree);
        slot = &static_cast<void**>(*slot)[digit(key, level)];
    }
    *slot = value;
}

void memo_tree_clear(memo_tree* tree, memo_tree_visitor visitor, void* user)
{
    clear_slot(&tree->root, tree->levels, visitor, user);
    tree->levels = 0;
    tree->root = nullptr;
    chunkpool_release_all(&tree->pool);
}
