#include "optimal/optimize.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crunch_context.h"
#include "log_channel.h"
#include "optimize_internal.h"

namespace {

enum { VALUES = STATISTICS_VALUES };
// What leaving a value uncovered costs when the list has no penalties.
constexpr int32_t GIVE_UP_COST = static_cast<int32_t>(IMPOSSIBLE_COST);

// Zeroes the entries from 0 to *top and sets *top to 0.
void statistics_clear(int32_t* entries, int32_t* top)
{
    memset(entries, 0, (static_cast<size_t>(*top) + 1) * sizeof(int32_t));
    *top = 0;
}

int32_t wrapping_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapping_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The first indices are worked out from a list of their bases while those
// are at most an eighth of the values: a listed base costs a few times what
// a base of a whole row does. Of 65535 values, 6885 qualify for index 5 and
// 14893 for index 6.
enum { WIDTHS = 16, BASE_BLOCK = 8, SPARSE_SHARE = 8, ZERO_SCAN = 16 };

// Works out one block of bases of the programme (class_table_block_code).
typedef void (*class_table_block_fn)(int32_t selector_bits, int32_t widths, const int32_t* from,
                                     const int32_t* rests, const int32_t* charges, const int32_t* offsets,
                                     int32_t* cost_out, uint8_t* width_out);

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
    size_t stride;  // entries of a row: last + 1 and a block
    // Where every count lies in [0, the most that times the widest class's
    // bits still fits 31 bits], a class that ends beyond last costs count x
    // bits without a wrap, and more the wider it is: widths past the first
    // that reaches beyond last never win and are not tried.
    bool cut_widths;
    // By value, up to last and zero for a block beyond: the suffix counts,
    // and what the values from there on add to the cost of the class before
    // them (for the index being worked out).
    std::vector<int32_t> padded_counts;
    std::vector<int32_t> charges;
    // By base: the cheapest tail costs, in bits, of the index being worked
    // out and of the one after it. Only the bases an index can start at are
    // written, and only they are read.
    std::unique_ptr<int32_t[]> costs;
    std::unique_ptr<int32_t[]> next_costs;
    // By class index (a row each) and base: the chosen widths.
    std::unique_ptr<uint8_t[]> widths;
    std::vector<int32_t> bases;  // the bases of an index worked out from a list
    int32_t listed;              // how many of the first indices are
    class_table_block_fn block;  // works out one block of bases
};

// The number of bits set in x.
int32_t bits_set(uint32_t x)
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return static_cast<int32_t>((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

int32_t class_table_count(const class_table* table, int32_t value)
{
    return value <= table->last ? table->counts[value] : 0;
}

int32_t class_table_selector_bits(const class_table* table, int32_t k)
{
    return table->selector_mode < 0 ? k + 1 : table->selector_mode;
}

uint8_t* class_table_chosen(class_table* table, int32_t k)
{
    return table->widths.get() + static_cast<size_t>(k) * table->stride;
}

// What the values from e on add to the cost of a class that ends before e:
// nothing when there are none (or their count wrapped below zero), else the
// cost of giving them up, or that of the tail from e (`tail`, none when the
// class has none) when it is cheaper. A tail stays in the list even where
// giving up is the cheaper of the two.
int32_t class_table_charge_with(const class_table* table, int32_t e, const int32_t* tail)
{
    if (class_table_count(table, e) <= 0)
        return 0;
    const int32_t give_up = table->penalties != nullptr ? table->penalties[e] : GIVE_UP_COST;
    return tail != nullptr && *tail < give_up ? *tail : give_up;
}

// The charge at e for a class of index k, the index being worked out: its
// tails are those of the next index.
int32_t class_table_charge(const class_table* table, int32_t k, int32_t e)
{
    return class_table_charge_with(table, e, k + 1 < table->class_limit ? table->next_costs.get() + e : nullptr);
}

// The cost in bits of a class holding from_a - rest counted values at `bits`
// bits each, plus the charge for the values after it.
int32_t class_bits(int32_t from_a, int32_t rest, int32_t bits, int32_t charge)
{
    return wrapping_add(wrapping_mul(wrapping_add(from_a, -rest), bits), charge);
}

// How many widths, from 0, a block whose first base is a tries.
int32_t class_table_tried_widths(const class_table* table, int32_t a)
{
    if (!table->cut_widths || table->last - a >= (1 << (WIDTHS - 1)))
        return WIDTHS;
    // The first width reaching beyond last: the bit length of last - a.
    const int32_t span = table->last - a;
    return span <= 0 ? 1 : 33 - __builtin_clz(static_cast<uint32_t>(span));
}

// Whether every count lies in [0, ceiling] (see cut_widths); reads the
// zero padding after last.
bool class_table_counts_small(const class_table* table)
{
    const int32_t widest_selector =
        table->selector_mode < 0 ? std::max(table->class_limit, int32_t{1}) : table->selector_mode;
    const int32_t ceiling = static_cast<int32_t>(INT32_MAX / (int64_t{widest_selector} + WIDTHS - 1));
    const int32_t* counts = table->padded_counts.data();
    int32_t low = 0;
    int32_t high = 0;
    for (int32_t a = 1; a <= table->last; a += BASE_BLOCK) {
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            low = std::min(low, counts[a + j]);
            high = std::max(high, counts[a + j]);
        }
    }
    return low >= 0 && high <= ceiling;
}

// One block of bases: `from` holds their suffix counts; for width w,
// `rests` and `charges` from offsets[w] on the counts and charges at base +
// 2^w. Keeps each base's cheapest of the first `widths` widths in
// `cost_out` and `width_out`; the strict < keeps the smallest of equally
// cheap widths. The fixed-length inner loop vectorises.
inline __attribute__((always_inline)) void class_table_block_code(int32_t selector_bits, int32_t widths,
                                                                  const int32_t* from, const int32_t* rests,
                                                                  const int32_t* charges,
                                                                  const int32_t offsets[WIDTHS], int32_t* cost_out,
                                                                  uint8_t* width_out)
{
    int32_t best[BASE_BLOCK];
    int32_t chosen[BASE_BLOCK];
    // The width and its bits in every lane, so that no lane waits for a
    // broadcast of them.
    int32_t lane_width[BASE_BLOCK];
    int32_t lane_bits[BASE_BLOCK];
    for (int32_t j = 0; j < BASE_BLOCK; ++j) {
        best[j] = INT32_MAX;
        chosen[j] = 0;
        lane_width[j] = 0;
        lane_bits[j] = selector_bits;
    }
    for (int32_t width = 0; width < widths; ++width) {
        const int32_t* rest = rests + offsets[width];
        const int32_t* tail = charges + offsets[width];
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            const int32_t cost = class_bits(from[j], rest[j], lane_bits[j], tail[j]);
            const bool better = cost < best[j];
            best[j] = better ? cost : best[j];
            chosen[j] = better ? lane_width[j] : chosen[j];
            lane_width[j] += 1;
            lane_bits[j] += 1;
        }
    }
    // Through local copies: the byte stores could alias anything.
    uint8_t narrow[BASE_BLOCK];
    for (int32_t j = 0; j < BASE_BLOCK; ++j)
        narrow[j] = static_cast<uint8_t>(chosen[j]);
    memcpy(cost_out, best, sizeof best);
    memcpy(width_out, narrow, sizeof narrow);
}

void class_table_block_any(int32_t selector_bits, int32_t widths, const int32_t* from, const int32_t* rests,
                           const int32_t* charges, const int32_t offsets[WIDTHS], int32_t* cost_out,
                           uint8_t* width_out)
{
    class_table_block_code(selector_bits, widths, from, rests, charges, offsets, cost_out, width_out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same code for processors with 256-bit integer vectors: a block's 8
// bases in one register. Every sum wraps the same way, so the costs and
// the lists are the same.
__attribute__((target("avx2"))) void class_table_block_avx2(int32_t selector_bits, int32_t widths,
                                                            const int32_t* from, const int32_t* rests,
                                                            const int32_t* charges, const int32_t offsets[WIDTHS],
                                                            int32_t* cost_out, uint8_t* width_out)
{
    class_table_block_code(selector_bits, widths, from, rests, charges, offsets, cost_out, width_out);
}
#endif

// The block code for this processor, found at the first call.
class_table_block_fn class_table_block_for_processor()
{
    static const class_table_block_fn s_block = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") != 0)
            return class_table_block_avx2;
#endif
        return class_table_block_any;
    }();
    return s_block;
}

// The charges of index k from k + 2 to last, as class_table_charge gives
// them, whole blocks without a branch: the next index's row is whole from
// k + 2 on.
template <bool HAS_PENALTIES, bool HAS_TAIL>
void class_table_row_charges(class_table* table, int32_t k)
{
    const int32_t* counts = table->counts;
    const int32_t* penalties = table->penalties;
    const int32_t* tails = HAS_TAIL ? table->next_costs.get() : nullptr;
    int32_t* charges = table->charges.data();
    int32_t e = k + 2;
    for (; e + BASE_BLOCK - 1 <= table->last; e += BASE_BLOCK) {
        int32_t block[BASE_BLOCK];  // apart from the rows, so that the loop vectorises
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            const int32_t give_up = HAS_PENALTIES ? penalties[e + j] : GIVE_UP_COST;
            const int32_t tail = HAS_TAIL ? tails[e + j] : give_up;
            const int32_t cheaper = tail < give_up ? tail : give_up;
            block[j] = counts[e + j] > 0 ? cheaper : 0;
        }
        std::copy(block, block + BASE_BLOCK, charges + e);
    }
    for (; e <= table->last; ++e)
        charges[e] = class_table_charge(table, k, e);
}

// Works out every base from k + 1 to last of index k, a block at a time.
void class_table_fill_row(class_table* table, int32_t k)
{
    const bool has_tail = k + 1 < table->class_limit;
    if (table->penalties != nullptr)
        has_tail ? class_table_row_charges<true, true>(table, k) : class_table_row_charges<true, false>(table, k);
    else
        has_tail ? class_table_row_charges<false, true>(table, k) : class_table_row_charges<false, false>(table, k);
    const int32_t selector_bits = class_table_selector_bits(table, k);
    const int32_t* counts = table->padded_counts.data();
    const int32_t* charges = table->charges.data();
    int32_t* costs = table->costs.get();
    uint8_t* chosen = class_table_chosen(table, k);
    static const int32_t SIZES[WIDTHS] = {1,   2,   4,    8,    16,   32,   64,    128,
                                          256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
    for (int32_t a = k + 1; a <= table->last; a += BASE_BLOCK) {
        // A class that ends beyond last reads the zeros after it instead.
        int32_t clamped[WIDTHS];
        const int32_t room = table->last + 1 - a;
        if (room < SIZES[WIDTHS - 1]) {
            for (int32_t width = 0; width < WIDTHS; ++width)
                clamped[width] = std::min(SIZES[width], room);
        }
        table->block(selector_bits, class_table_tried_widths(table, a), counts + a, counts + a, charges + a,
                     room < SIZES[WIDTHS - 1] ? clamped : SIZES, costs + a, chosen + a);
    }
}

// The bases that index k can start at, for one of the first indices; false
// as soon as there are more than `most`.
bool class_table_list_bases(class_table* table, int32_t k, size_t most)
{
    table->bases.clear();
    for (int32_t sum = k; sum < table->last;) {
        if (table->bases.size() == most)
            return false;
        table->bases.push_back(sum + 1);
        // The next sum with at most k bits set: adding a sum's lowest set
        // bit clears the run of set bits it starts.
        int32_t next = sum + 1;
        while (bits_set(static_cast<uint32_t>(next)) > k && next < table->last)
            next += next & -next;
        sum = next;
    }
    return true;
}

// Works out the listed bases of index k, a block at a time.
void class_table_fill_listed(class_table* table, int32_t k)
{
    const int32_t selector_bits = class_table_selector_bits(table, k);
    int32_t* costs = table->costs.get();
    uint8_t* chosen = class_table_chosen(table, k);
    int32_t rows[WIDTHS];  // where each width's row of gathered values starts
    for (int32_t width = 0; width < WIDTHS; ++width)
        rows[width] = width * BASE_BLOCK;
    const size_t count = table->bases.size();
    for (size_t first = 0; first < count; first += BASE_BLOCK) {
        int32_t block[BASE_BLOCK];
        int32_t from[BASE_BLOCK];
        int32_t rests[WIDTHS][BASE_BLOCK];
        int32_t charges[WIDTHS][BASE_BLOCK];
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            // A short last block repeats its last base.
            block[j] = table->bases[std::min(first + static_cast<size_t>(j), count - 1)];
            from[j] = table->counts[block[j]];
        }
        // The bases are in rising order: the first needs the most widths.
        const int32_t widths = class_table_tried_widths(table, block[0]);
        for (int32_t width = 0; width < widths; ++width) {
            for (int32_t j = 0; j < BASE_BLOCK; ++j) {
                const int32_t e = block[j] + (1 << width);
                rests[width][j] = class_table_count(table, e);
                charges[width][j] = class_table_charge(table, k, e);
            }
        }
        int32_t best[BASE_BLOCK];
        uint8_t best_widths[BASE_BLOCK];
        table->block(selector_bits, widths, from, rests[0], charges[0], rows, best, best_widths);
        for (int32_t j = 0; j < BASE_BLOCK; ++j) {
            costs[block[j]] = best[j];
            chosen[block[j]] = best_widths[j];
        }
    }
}

// How many of the first indices have few enough bases to be listed: the
// listed ones come first, so a whole row never reads the tails of a listed
// one, which holds only its own bases.
int32_t class_table_listed_indices(class_table* table)
{
    const size_t most = static_cast<size_t>(table->last) / SPARSE_SHARE;
    int32_t listed = 0;
    while (listed < table->class_limit && class_table_list_bases(table, listed, most))
        ++listed;
    return listed;
}

// Fills the table for every class index, the last first: the costs of index
// k + 1 are the tails of index k's classes.
void class_table_build(class_table* table)
{
    for (int32_t k = std::max(table->class_limit, int32_t{1}) - 1; k >= 0; --k) {
        if (k < table->listed) {
            class_table_list_bases(table, k, SIZE_MAX);
            class_table_fill_listed(table, k);
        } else {
            class_table_fill_row(table, k);
        }
        table->costs.swap(table->next_costs);
    }
}

// The chosen list from base 1 on, in individually allocated records: the
// widths from the table, the costs worked out again from the last class back
// (the table keeps only the first index's costs).
value_class* class_table_list(class_table* table)
{
    std::vector<value_class> records;
    for (int32_t a = 1, k = 0;; ++k) {
        value_class record;
        record.base = a;
        record.cost = 0;
        record.next = nullptr;
        record.selector_bits = static_cast<int8_t>(class_table_selector_bits(table, k));
        record.width = static_cast<int8_t>(class_table_chosen(table, k)[a]);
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
        const int32_t charge = class_table_charge_with(table, e, has_tail ? &records[i + 1].cost : nullptr);
        record.cost = class_bits(table->counts[record.base], class_table_count(table, e),
                                 record.selector_bits + record.width, charge);
        record.next = has_tail ? &records[i + 1] : nullptr;
    }
    return class_list_copy(records.data());
}

// The largest value whose suffix count is not 0, for counts with counts[1]
// not 0 and none above `top`: whole blocks of zeros are skipped at once.
int32_t largest_counted(const int32_t* counts, int32_t top)
{
    int32_t last = top;
    for (; last >= ZERO_SCAN; last -= ZERO_SCAN) {
        int32_t any = 0;
        for (int32_t j = 0; j < ZERO_SCAN; ++j)
            any |= counts[last - j];
        if (any != 0)
            break;
    }
    while (counts[last] == 0)
        --last;
    return last;
}

// The programme for counts that are 0 above `top`.
value_class* class_table_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                  int32_t selector_mode, int32_t top, class_table_block_fn block)
{
    if (counts[1] == 0)
        return nullptr;
    class_table table;
    table.counts = counts;
    table.penalties = penalties;
    table.last = largest_counted(counts, top);
    table.class_limit = class_limit;
    table.selector_mode = selector_mode;
    table.stride = static_cast<size_t>(table.last) + 1 + BASE_BLOCK;
    table.padded_counts.assign(table.stride, 0);
    std::copy(counts, counts + table.last + 1, table.padded_counts.begin());
    table.cut_widths = class_table_counts_small(&table);
    table.block = block;
    table.listed = class_table_listed_indices(&table);
    table.charges.assign(table.stride, 0);
    table.costs.reset(new int32_t[table.stride]);
    table.next_costs.reset(new int32_t[table.stride]);
    table.widths.reset(new uint8_t[table.stride * static_cast<size_t>(std::max(class_limit, int32_t{1}))]);
    class_table_build(&table);
    return class_table_list(&table);
}

value_class* optimize_list(const list_statistics& list, int32_t top)
{
    return class_table_optimize(list.counts, list.penalties, list.class_limit, list.selector_mode, top,
                                class_table_block_for_processor());
}

int offset_row(uint16_t length)
{
    return length == 1 ? OFFSET_LIST_LENGTH_1 : length == 2 ? OFFSET_LIST_LENGTH_2 : OFFSET_LIST_LENGTH_3_UP;
}

// Steps of a reading between two looks at the crunch's stop flag.
enum { STOP_LOOK_STEPS = 1 << 16 };

// Reads the enumeration up to its end, handing every match (offset != 0);
// a stop of the crunch ends the reading early.
template <typename Visit>
void read_walk(crunch_context* crunch, match_enumerator next, void* context, Visit visit)
{
    int32_t steps = 0;
    for (const match* m = next(context); m != nullptr && m->length != 0; m = next(context)) {
        if (m->offset != 0)
            visit(*m);
        if (++steps == STOP_LOOK_STEPS) {
            steps = 0;
            if (crunch_context_stopped(crunch))
                return;
        }
    }
}

}  // namespace

value_class* class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                 int32_t selector_mode)
{
    return class_table_optimize(counts, penalties, class_limit, selector_mode, VALUES - 1,
                                class_table_block_for_processor());
}

value_class* class_list_optimize_portable(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                          int32_t selector_mode)
{
    return class_table_optimize(counts, penalties, class_limit, selector_mode, VALUES - 1, class_table_block_any);
}

encoding_statistics* encoding_statistics_create()
{
    return static_cast<encoding_statistics*>(calloc(1, sizeof(encoding_statistics)));
}

void encoding_statistics_free(encoding_statistics* statistics)
{
    free(statistics);
}

void encoding_build_statistics(encoding_statistics* statistics, list_statistics lists[BUILD_LISTS])
{
    static const int32_t CLASS_LIMITS[OFFSET_LISTS] = {OFFSET1_CLASSES, OFFSET_CLASSES, OFFSET_CLASSES};
    static const int32_t SELECTOR_BITS[OFFSET_LISTS] = {2, 4, 4};
    lists[0] = {statistics->length_counts, nullptr, LENGTH_CLASSES, -1};
    for (int row = 0; row < OFFSET_LISTS; ++row)
        lists[1 + row] = {statistics->offset_counts[row], statistics->offset_penalties[row], CLASS_LIMITS[row],
                          SELECTOR_BITS[row]};
}

void encoding_build(crunch_context* crunch, encoding* model, match_enumerator next, void* context)
{
    encoding_statistics* statistics = crunch->statistics;
    int32_t* const length_counts = statistics->length_counts;
    int32_t(*const offset_counts)[VALUES] = statistics->offset_counts;
    int32_t(*const offset_penalties)[VALUES] = statistics->offset_penalties;
    int32_t& length_top = statistics->length_top;
    int32_t* const offset_top = statistics->offset_top;
    static const char* const WRAP_MESSAGES[OFFSET_LISTS] = {
        "offset0 counter wrapped!\n", "offset1 counter wrapped!\n", "offset7 counter wrapped!\n"};

    // Entries above an array's largest counted value are never written: each
    // build clears only what the last one wrote and sums only up to there.
    statistics_clear(length_counts, &length_top);
    for (int row = 0; row < OFFSET_LISTS; ++row) {
        int32_t top = offset_top[row];
        statistics_clear(offset_penalties[row], &top);
        statistics_clear(offset_counts[row], &offset_top[row]);
    }

    read_walk(crunch, next, context, [&](const match& m) {
        length_counts[m.length] = wrapping_add(length_counts[m.length], 1);
        if (length_counts[m.length] < 0)
            log_printf("len counter wrapped!\n");
        length_top = std::max<int32_t>(length_top, m.length);
    });
    for (int32_t v = std::min<int32_t>(length_top, VALUES - 2); v >= 0; --v) {
        length_counts[v] = wrapping_add(length_counts[v], length_counts[v + 1]);
        if (length_counts[v] < 0)
            log_printf("len counter wrapped!\n");
    }
    list_statistics lists[BUILD_LISTS];
    encoding_build_statistics(statistics, lists);
    encoding_tables* tables = model->tables;
    if (crunch_context_stopped(crunch))
        return;
    tables->length_list = optimize_list(lists[0], length_top);

    const value_class* length_list = tables->length_list;
    read_walk(crunch, next, context, [&](const match& m) {
        // The offset bits this match may take before literals are as cheap:
        // its bytes as literals minus the flag and the length code.
        const int32_t length_bits = static_cast<int32_t>(class_cost(m.length, length_list, nullptr));
        const int32_t penalty = 9 * m.length - length_bits - 1;
        const int row = offset_row(m.length);
        offset_penalties[row][m.offset] = wrapping_add(offset_penalties[row][m.offset], penalty);
        offset_counts[row][m.offset] = wrapping_add(offset_counts[row][m.offset], 1);
        if (offset_counts[row][m.offset] < 0)
            log_printf("%s", WRAP_MESSAGES[row]);
        offset_top[row] = std::max<int32_t>(offset_top[row], m.offset);
    });
    for (int row = 0; row < OFFSET_LISTS; ++row) {
        for (int32_t v = std::min<int32_t>(offset_top[row], VALUES - 2); v >= 0; --v) {
            offset_counts[row][v] = wrapping_add(offset_counts[row][v], offset_counts[row][v + 1]);
            offset_penalties[row][v] = wrapping_add(offset_penalties[row][v], offset_penalties[row][v + 1]);
        }
        if (crunch_context_stopped(crunch))
            return;
        tables->offset_lists[row] = optimize_list(lists[1 + row], offset_top[row]);
    }
}
