#include "optimal/optimize.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <vector>

#include "chunkpool.h"
#include "log_channel.h"
#include "memo_tree.h"

namespace {

enum { VALUES = 65536, GIVE_UP_COST = 100000000 };

// The statistics of one build, overwritten by every build. Counters and sums
// are signed 32-bit values that may wrap; every wrap is done in unsigned
// arithmetic so that it is a defined two's-complement wrap.
int32_t s_length_counts[VALUES];
int32_t s_offset_counts[OFFSET_LISTS][VALUES];
int32_t s_offset_penalties[OFFSET_LISTS][VALUES];

int32_t wrapping_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapping_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

struct class_search {
    memo_tree memo;
    const int32_t* counts;
    const int32_t* penalties;
    int32_t class_limit;
    int32_t selector_mode;
    chunkpool pool;
    // True when no cost of the programme can wrap: then a class's own bits
    // plus the least its remaining values can cost bound its whole cost.
    bool bounded;
    // True when the suffix counts never rise from one value to the next (they
    // do only where a value's counter wrapped): only then can the values
    // after a class not grow in number as the class widens.
    bool falling;
    // With penalties: for each value v, the least that the counted values
    // from v on can cost, covered or given up (each value at least the
    // smaller of its selector bits and its penalty). Empty without penalties,
    // where every value after a class costs at least the next selector.
    std::vector<int64_t> rest_floor;
};

int32_t suffix(const int32_t* sums, int32_t value)
{
    return value < VALUES ? sums[value] : 0;
}

// The cheapest class list starting with class index k at base a; its first
// record's cost is the list's cost in bits.
value_class* best_tail(class_search* search, int32_t a, int32_t k)
{
    const int32_t from_a = suffix(search->counts, a);
    if (from_a == 0)
        return nullptr;
    const uint32_t key = static_cast<uint32_t>(search->class_limit) * static_cast<uint32_t>(a) +
                         static_cast<uint32_t>(k);
    if (void* known = memo_tree_get(&search->memo, key))
        return static_cast<value_class*>(known);

    const int32_t selector_bits = search->selector_mode < 0 ? k + 1 : search->selector_mode;
    int32_t best_cost = 0;
    int32_t best_width = -1;
    value_class* best_next = nullptr;
    for (int32_t width = 0; width < 16; ++width) {
        const int32_t e = a + (1 << width);
        const int32_t rest = suffix(search->counts, e);
        const int32_t inside = wrapping_add(from_a, -rest);
        int32_t cost = wrapping_mul(inside, selector_bits + width);
        // A lower bound of this width's cost that never falls as the class
        // widens: the class's own bits, plus, where that holds, the next
        // selector's bits for every value after it. Once it reaches the best
        // cost, no wider class can win.
        if (search->bounded && best_width >= 0) {
            const int64_t floor = search->rest_floor.empty()
                                      ? static_cast<int64_t>(rest) * (k + 2)
                                      : search->rest_floor[static_cast<size_t>(std::min(e, int32_t{VALUES}))];
            if (cost + floor >= best_cost)
                break;
        }
        value_class* tail = nullptr;
        if (rest > 0) {
            if (k + 1 < search->class_limit)
                tail = best_tail(search, e, k + 1);
            // Leaving the rest uncovered costs its penalties; a successor
            // list is charged instead when it is cheaper. The successor stays
            // in the list either way.
            int32_t give_up = search->penalties != nullptr ? search->penalties[e] : GIVE_UP_COST;
            if (tail != nullptr && tail->cost < give_up)
                give_up = tail->cost;
            cost = wrapping_add(cost, give_up);
        }
        if (best_width < 0 || cost < best_cost) {
            best_cost = cost;
            best_width = width;
            best_next = tail;
        }
        // With nothing left beyond the class, a wider class only costs more
        // bits per value (when that product cannot wrap): stop here.
        if (search->falling && rest == 0 && from_a > 0 && from_a <= INT32_MAX / 31)
            break;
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

int offset_row(uint16_t length)
{
    return length == 1 ? OFFSET_LIST_LENGTH_1 : length == 2 ? OFFSET_LIST_LENGTH_2 : OFFSET_LIST_LENGTH_3_UP;
}

// Reads the enumeration up to its end, handing every match (offset != 0).
template <typename Visit>
void read_walk(match_enumerator next, void* context, Visit visit)
{
    for (const match* m = next(context); m != nullptr && m->length != 0; m = next(context)) {
        if (m->offset != 0)
            visit(*m);
    }
}

// True when no suffix count from value 1 on is below the one after it and the
// last is not negative: every value's own count is then not negative.
bool counts_fall(const int32_t* counts)
{
    for (int32_t v = 1; v + 1 < VALUES; ++v) {
        if (counts[v] < counts[v + 1])
            return false;
    }
    return counts[VALUES - 1] >= 0;
}

// Every cost of the programme is at most 16 classes of at most 31 bits over
// all counted values, plus one give-up cost. When that fits in 32 bits, no
// cost wraps, and a bound worked out in 64 bits holds for the 32-bit costs.
bool costs_are_bounded(const int32_t* counts, const int32_t* penalties)
{
    int64_t largest_give_up = GIVE_UP_COST;
    if (penalties != nullptr) {
        largest_give_up = 0;
        for (int32_t v = 0; v < VALUES; ++v)
            largest_give_up = std::max<int64_t>(largest_give_up, std::abs(int64_t{penalties[v]}));
    }
    const int64_t values = std::max<int64_t>(counts[0], counts[1]);
    return values >= 0 && values * 31 * 16 + largest_give_up < INT32_MAX;
}

// The least the counted values from each v on can cost: summed over the
// values, the smaller of a value's selector bits (every class after the
// first has `selector` of them) and its penalty.
std::vector<int64_t> rest_floors(const int32_t* counts, const int32_t* penalties, int32_t selector)
{
    std::vector<int64_t> floors(VALUES + 1, 0);
    for (int32_t v = VALUES - 1; v >= 0; --v) {
        const int64_t count = counts[v] - (v + 1 < VALUES ? counts[v + 1] : 0);
        const int64_t penalty = penalties[v] - (v + 1 < VALUES ? int64_t{penalties[v + 1]} : 0);
        floors[static_cast<size_t>(v)] = floors[static_cast<size_t>(v) + 1] + std::min(count * selector, penalty);
    }
    return floors;
}

}  // namespace

value_class* class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                 int32_t selector_mode)
{
    class_search search;
    memo_tree_init(&search.memo);
    search.counts = counts;
    search.penalties = penalties;
    search.class_limit = class_limit;
    search.selector_mode = selector_mode;
    chunkpool_prepare(&search.pool, static_cast<int32_t>(sizeof(value_class)));
    search.falling = counts_fall(counts);
    search.bounded = search.falling && costs_are_bounded(counts, penalties);
    if (search.bounded && penalties != nullptr)
        search.rest_floor = rest_floors(counts, penalties, selector_mode);

    value_class* list = class_list_copy(best_tail(&search, 1, 0));

    memo_tree_clear(&search.memo, nullptr, nullptr);
    chunkpool_release_all(&search.pool);
    return list;
}

void encoding_build(encoding* model, match_enumerator next, void* context)
{
    static const char* const WRAP_MESSAGES[OFFSET_LISTS] = {
        "offset0 counter wrapped!\n", "offset1 counter wrapped!\n", "offset7 counter wrapped!\n"};

    memset(s_length_counts, 0, sizeof s_length_counts);
    memset(s_offset_counts, 0, sizeof s_offset_counts);
    memset(s_offset_penalties, 0, sizeof s_offset_penalties);

    read_walk(next, context, [](const match& m) {
        s_length_counts[m.length] = wrapping_add(s_length_counts[m.length], 1);
        if (s_length_counts[m.length] < 0)
            log_printf("len counter wrapped!\n");
    });
    for (int32_t v = VALUES - 2; v >= 0; --v) {
        s_length_counts[v] = wrapping_add(s_length_counts[v], s_length_counts[v + 1]);
        if (s_length_counts[v] < 0)
            log_printf("len counter wrapped!\n");
    }
    encoding_tables* tables = model->tables;
    tables->length_list = class_list_optimize(s_length_counts, nullptr, LENGTH_CLASSES, -1);

    const value_class* length_list = tables->length_list;
    read_walk(next, context, [length_list](const match& m) {
        // The offset bits this match may take before literals are as cheap:
        // its bytes as literals minus the flag and the length code.
        const int32_t length_bits = static_cast<int32_t>(class_cost(m.length, length_list, nullptr));
        const int32_t penalty = 9 * m.length - length_bits - 1;
        const int row = offset_row(m.length);
        s_offset_penalties[row][m.offset] = wrapping_add(s_offset_penalties[row][m.offset], penalty);
        s_offset_counts[row][m.offset] = wrapping_add(s_offset_counts[row][m.offset], 1);
        if (s_offset_counts[row][m.offset] < 0)
            log_printf("%s", WRAP_MESSAGES[row]);
    });
    for (int32_t v = VALUES - 2; v >= 0; --v) {
        for (int row = 0; row < OFFSET_LISTS; ++row) {
            s_offset_counts[row][v] = wrapping_add(s_offset_counts[row][v], s_offset_counts[row][v + 1]);
            s_offset_penalties[row][v] = wrapping_add(s_offset_penalties[row][v], s_offset_penalties[row][v + 1]);
        }
    }
    static const int32_t CLASS_LIMITS[OFFSET_LISTS] = {OFFSET1_CLASSES, OFFSET_CLASSES, OFFSET_CLASSES};
    static const int32_t SELECTOR_BITS[OFFSET_LISTS] = {2, 4, 4};
    for (int row = 0; row < OFFSET_LISTS; ++row)
        tables->offset_lists[row] = class_list_optimize(s_offset_counts[row], s_offset_penalties[row],
                                                        CLASS_LIMITS[row], SELECTOR_BITS[row]);
}
