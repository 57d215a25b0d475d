/*
 * Prices every way to split the values from 1 up into consecutive classes and returns the cheapest
 * list. The search state lives on the entry function's stack and is shared by the whole recursion,
 * which starts at base 1 with class index 0. Each state solved leaves one pool record in the memo,
 * so lists share their tails. The result is therefore copied out before the memo and the pool are
 * released.
 */
#include "class_list_oracle.h"

#include "chunkpool.h"
#include "memo_tree.h"

namespace {

enum { VALUES = 65536, GIVE_UP_COST = 100000000 };

struct oracle_search {
    memo_tree memo;
    const int32_t* counts;
    const int32_t* penalties;
    int32_t class_limit;
    int32_t selector_mode;
    chunkpool pool;
};

// Counts and costs are signed 32-bit and may wrap; unsigned arithmetic makes
// every wrap a defined two's-complement one.
int32_t wrapping_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapping_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The sums run from a value upwards, so a difference of two counts the values between them. A
// class may end past the table, at most at 65535 + 32768, where nothing is left to count.
int32_t suffix(const int32_t* sums, int32_t value)
{
    return value < VALUES ? sums[value] : 0;
}

// The cheapest list that starts with class index k at base a.
value_class* oracle_best_tail(oracle_search* search, int32_t a, int32_t k)
{
    const int32_t from_a = suffix(search->counts, a);
    if (from_a == 0)
        return nullptr;
    // The key is unique because k stays below class_limit: with a limit of 16, base 5 and index 3
    // give 83.
    const uint32_t key = static_cast<uint32_t>(search->class_limit) * static_cast<uint32_t>(a) +
                         static_cast<uint32_t>(k);
    if (void* known = memo_tree_get(&search->memo, key))
        return static_cast<value_class*>(known);

    // A negative mode prices a unary selector, k + 1 bits for class k; otherwise each class has
    // the same selector width.
    const int32_t selector_bits = search->selector_mode < 0 ? k + 1 : search->selector_mode;
    int32_t best_cost = 0;
    int32_t best_width = -1;
    value_class* best_next = nullptr;
    for (int32_t width = 0; width < 16; ++width) {
        const int32_t e = a + (1 << width);
        const int32_t rest = suffix(search->counts, e);
        // With 10 values from a, 4 from e, 1 selector bit and width 3, the class costs 6 * 4 = 24
        // bits.
        int32_t cost = wrapping_mul(wrapping_add(from_a, -rest), selector_bits + width);
        value_class* tail = nullptr;
        if (rest > 0) {
            if (k + 1 < search->class_limit)
                tail = oracle_best_tail(search, e, k + 1);
            // A positive rest means e is below VALUES, so the index is in range.
            int32_t give_up = search->penalties != nullptr ? search->penalties[e] : GIVE_UP_COST;
            if (tail != nullptr && tail->cost < give_up)
                give_up = tail->cost;
            cost = wrapping_add(cost, give_up);
        }
        // The first width is taken whatever its cost; after that a tie keeps the narrower one.
        if (best_width < 0 || cost < best_cost) {
            best_cost = cost;
            best_width = width;
            best_next = tail;
        }
    }

    value_class* record = static_cast<value_class*>(chunkpool_get(&search->pool));
    record->base = a;
    record->cost = best_cost;
    record->next = best_next;
    record->selector_bits = static_cast<int8_t>(selector_bits);
    record->width = static_cast<int8_t>(best_width);
    record->index = static_cast<int8_t>(k);
    record->selector_mode = static_cast<int8_t>(search->selector_mode);
    memo_tree_put(&search->memo, key, record);
    return record;
}

}  // namespace

value_class* oracle_class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                        int32_t selector_mode)
{
    oracle_search search;
    memo_tree_init(&search.memo);
    search.counts = counts;
    search.penalties = penalties;
    search.class_limit = class_limit;
    search.selector_mode = selector_mode;
    chunkpool_prepare(&search.pool, static_cast<int32_t>(sizeof(value_class)));

    value_class* list = class_list_copy(oracle_best_tail(&search, 1, 0));

    memo_tree_clear(&search.memo, nullptr, nullptr);
    chunkpool_release_all(&search.pool);
    return list;
}
