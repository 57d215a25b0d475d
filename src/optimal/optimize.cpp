#include "optimal/optimize.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "log_channel.h"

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

enum { WIDTHS = 16, BASE_BLOCK = 8, SPARSE_SHARE = 4 };

// The class-list programme, worked out bottom up: for each class index from
// the last down to 0, and for every base that index can start at, the
// cheapest tail's cost and first width. A base whose suffix count is 0 has no
// tail, and no value above the largest counted one is ever a base, so every
// row is only as long as that value needs.
//
// Class index k starts at a base a only where a - 1 is the sum of k class
// sizes (powers of two up to 2^15): where a - 1 is at least k and has at most
// k bits set. The first indices have few such bases, which are worked out
// from a list; where most bases qualify, a whole row is worked out at once.
struct class_table {
    const int32_t* counts;     // suffix counts
    const int32_t* penalties;  // suffix sums of give-up costs, or none
    int32_t last;              // the largest value whose suffix count is not 0
    int32_t class_limit;
    int32_t selector_mode;
    // By value, up to last and zero for a block beyond: the suffix counts,
    // and what the values from there on add to the cost of the class before
    // them (for the index being worked out).
    std::vector<int32_t> padded_counts;
    std::vector<int32_t> charges;
    // By base: the cheapest tail costs, in bits, of the index being worked
    // out and of the one after it.
    std::vector<int32_t> costs;
    std::vector<int32_t> next_costs;
    // By class index and base (a row of `stride` per index): the chosen widths.
    std::vector<uint8_t> widths;
    size_t stride;
    std::vector<int32_t> bases;  // the bases of an index worked out from a list
};

int32_t class_table_count(const class_table* table, int32_t value)
{
    return value <= table->last ? table->counts[value] : 0;
}

int32_t class_table_selector_bits(const class_table* table, int32_t k)
{
    return table->selector_mode < 0 ? k + 1 : table->selector_mode;
}

// What the values from e on add to the cost of a class that ends before e:
// nothing when there are none (or their count wrapped below zero), else the
// cost of giving them up, or that of the tail from e (`tail_cost`) when the
// class has one and it is cheaper. A tail stays in the list even where giving
// up is the cheaper of the two.
int32_t class_table_charge(const class_table* table, int32_t e, bool has_tail, int32_t tail_cost)
{
    if (class_table_count(table, e) <= 0)
        return 0;
    const int32_t give_up = table->penalties != nullptr ? table->penalties[e] : GIVE_UP_COST;
    return has_tail && tail_cost < give_up ? tail_cost : give_up;
}

// The charge at e for a class of the index being worked out: its tails are
// those of the next index.
int32_t class_table_next_charge(const class_table* table, int32_t e, bool has_tail)
{
    return e <= table->last ? class_table_charge(table, e, has_tail, table->next_costs[static_cast<size_t>(e)]) : 0;
}

// The cost in bits of a class holding from_a - rest counted values at `bits`
// bits each, plus the charge for the values after it.
int32_t class_bits(int32_t from_a, int32_t rest, int32_t bits, int32_t charge)
{
    return wrapping_add(wrapping_mul(wrapping_add(from_a, -rest), bits), charge);
}

// One block of bases: `from` holds their suffix counts, after[w] and
// charge[w] the counts and charges at base + 2^w. Keeps each base's cheapest
// width in `cost_out` and `width_out`; the strict < keeps the smallest of
// equally cheap widths. The fixed-length inner loop vectorises.
void class_table_block(int32_t selector_bits, const int32_t* from, const int32_t* const after[WIDTHS],
                       const int32_t* const charge[WIDTHS], int32_t* cost_out, uint8_t* width_out)
{
    int32_t best[BASE_BLOCK];
    int32_t chosen[BASE_BLOCK];
    for (int32_t j = 0; j < BASE_BLOCK; ++j) {
        best[j] = INT32_MAX;
        chosen[j] = 0;
    }
    for (int32_t width = 0; width < WIDTHS; ++width) {
        const int32_t bits = selector_bits + width;
        const int32_t* rest = after[width];
        const int32_t* tail = charge[width];
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            const int32_t cost = class_bits(from[j], rest[j], bits, tail[j]);
            const bool better = cost < best[j];
            best[j] = better ? cost : best[j];
            chosen[j] = better ? width : chosen[j];
        }
    }
    for (int32_t j = 0; j < BASE_BLOCK; ++j) {
        cost_out[j] = best[j];
        width_out[j] = static_cast<uint8_t>(chosen[j]);
    }
}

// Works out every base from k + 1 to last of index k, a block at a time.
void class_table_row(class_table* table, int32_t k)
{
    const bool has_tail = k + 1 < table->class_limit;
    for (int32_t e = k + 2; e <= table->last; ++e)
        table->charges[static_cast<size_t>(e)] = class_table_next_charge(table, e, has_tail);
    static const int32_t NOTHING[BASE_BLOCK] = {};
    const int32_t selector_bits = class_table_selector_bits(table, k);
    uint8_t* widths = table->widths.data() + static_cast<size_t>(k) * table->stride;
    for (int32_t a = k + 1; a <= table->last; a += BASE_BLOCK) {
        const int32_t* after[WIDTHS];
        const int32_t* charge[WIDTHS];
        for (int32_t width = 0; width < WIDTHS; ++width) {
            const int32_t e = a + (1 << width);
            after[width] = e <= table->last ? table->padded_counts.data() + e : NOTHING;
            charge[width] = e <= table->last ? table->charges.data() + e : NOTHING;
        }
        class_table_block(selector_bits, table->padded_counts.data() + a, after, charge, table->costs.data() + a,
                          widths + a);
    }
}

// Lists the bases that index k can start at, or returns false when they are
// more than a share of the row: then the whole row is cheaper.
bool class_table_list_bases(class_table* table, int32_t k)
{
    const size_t most = static_cast<size_t>(table->last) / SPARSE_SHARE;
    table->bases.clear();
    for (int32_t sum = k; sum < table->last;) {
        if (table->bases.size() >= most && k > 0)
            return false;
        table->bases.push_back(sum + 1);
        // The next sum with at most k bits set: adding a sum's lowest set
        // bit clears the run of set bits it starts.
        int32_t next = sum + 1;
        while (__builtin_popcount(static_cast<uint32_t>(next)) > k && next < table->last)
            next += next & -next;
        sum = next;
    }
    return true;
}

// Works out the listed bases of index k, a block at a time.
void class_table_listed(class_table* table, int32_t k)
{
    const bool has_tail = k + 1 < table->class_limit;
    const int32_t selector_bits = class_table_selector_bits(table, k);
    uint8_t* widths = table->widths.data() + static_cast<size_t>(k) * table->stride;
    const size_t count = table->bases.size();
    for (size_t first = 0; first < count; first += BASE_BLOCK) {
        int32_t block[BASE_BLOCK];
        int32_t from[BASE_BLOCK];
        int32_t rests[WIDTHS][BASE_BLOCK];
        int32_t charges[WIDTHS][BASE_BLOCK];
        const int32_t* after[WIDTHS];
        const int32_t* charge[WIDTHS];
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            // A short last block repeats its last base.
            block[j] = table->bases[std::min(first + static_cast<size_t>(j), count - 1)];
            from[j] = table->counts[block[j]];
        }
        for (int32_t width = 0; width < WIDTHS; ++width) {
            for (int32_t j = 0; j < BASE_BLOCK; ++j) {
                const int32_t e = block[j] + (1 << width);
                rests[width][j] = class_table_count(table, e);
                charges[width][j] = class_table_next_charge(table, e, has_tail);
            }
            after[width] = rests[width];
            charge[width] = charges[width];
        }
        int32_t costs[BASE_BLOCK];
        uint8_t chosen[BASE_BLOCK];
        class_table_block(selector_bits, from, after, charge, costs, chosen);
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            table->costs[static_cast<size_t>(block[j])] = costs[j];
            widths[block[j]] = chosen[j];
        }
    }
}

// Fills the table for every class index, the last first: the costs of index
// k + 1 are the tails of index k's classes.
void class_table_build(class_table* table)
{
    for (int32_t k = std::max(table->class_limit, int32_t{1}) - 1; k >= 0; --k) {
        if (class_table_list_bases(table, k))
            class_table_listed(table, k);
        else
            class_table_row(table, k);
        table->costs.swap(table->next_costs);
    }
}

// The chosen list from base 1 on, in individually allocated records: the
// widths from the table, the costs worked out again from the last class back
// (the table keeps only the first index's costs).
value_class* class_table_list(const class_table* table)
{
    std::vector<value_class> records;
    for (int32_t a = 1, k = 0;; ++k) {
        value_class record;
        record.base = a;
        record.cost = 0;
        record.next = nullptr;
        record.selector_bits = static_cast<int8_t>(class_table_selector_bits(table, k));
        record.width = static_cast<int8_t>(table->widths[static_cast<size_t>(k) * table->stride + static_cast<size_t>(a)]);
        record.index = static_cast<int8_t>(k);
        record.selector_mode = static_cast<int8_t>(table->selector_mode);
        records.push_back(record);
        const int32_t e = a + (1 << record.width);
        if (class_table_count(table, e) <= 0 || k + 1 >= table->class_limit)
            break;
        a = e;
    }
    for (size_t i = records.size(); i-- > 0;) {
        value_class& record = records[i];
        const bool has_tail = i + 1 < records.size();
        const int32_t e = record.base + (1 << record.width);
        const int32_t charge = class_table_charge(table, e, has_tail, has_tail ? records[i + 1].cost : 0);
        record.cost = class_bits(table->counts[record.base], class_table_count(table, e),
                                 record.selector_bits + record.width, charge);
        record.next = has_tail ? &records[i + 1] : nullptr;
    }
    return class_list_copy(records.data());
}

value_class* optimize_list(const list_statistics& list)
{
    return class_list_optimize(list.counts, list.penalties, list.class_limit, list.selector_mode);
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

}  // namespace

value_class* class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                 int32_t selector_mode)
{
    if (counts[1] == 0)
        return nullptr;
    class_table table;
    table.counts = counts;
    table.penalties = penalties;
    table.last = VALUES - 1;
    while (counts[table.last] == 0)
        --table.last;
    table.class_limit = class_limit;
    table.selector_mode = selector_mode;
    table.stride = static_cast<size_t>(table.last) + 1 + BASE_BLOCK;
    table.padded_counts.assign(table.stride, 0);
    std::copy(counts, counts + table.last + 1, table.padded_counts.begin());
    table.charges.assign(table.stride, 0);
    table.costs.assign(table.stride, 0);
    table.next_costs.assign(table.stride, 0);
    table.widths.assign(table.stride * static_cast<size_t>(std::max(class_limit, int32_t{1})), 0);
    class_table_build(&table);
    return class_table_list(&table);
}

void encoding_build_statistics(list_statistics lists[BUILD_LISTS])
{
    static const int32_t CLASS_LIMITS[OFFSET_LISTS] = {OFFSET1_CLASSES, OFFSET_CLASSES, OFFSET_CLASSES};
    static const int32_t SELECTOR_BITS[OFFSET_LISTS] = {2, 4, 4};
    lists[0] = {s_length_counts, nullptr, LENGTH_CLASSES, -1};
    for (int row = 0; row < OFFSET_LISTS; ++row)
        lists[1 + row] = {s_offset_counts[row], s_offset_penalties[row], CLASS_LIMITS[row], SELECTOR_BITS[row]};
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
    list_statistics lists[BUILD_LISTS];
    encoding_build_statistics(lists);
    encoding_tables* tables = model->tables;
    tables->length_list = optimize_list(lists[0]);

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
    for (int row = 0; row < OFFSET_LISTS; ++row)
        tables->offset_lists[row] = optimize_list(lists[1 + row]);
}
