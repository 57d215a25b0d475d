#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "crunch_scope.h"
#include "first_encoding.h"
#include "match_graph.h"
#include "optimal/encoding.h"
#include "optimal/optimize.h"
#include "search.h"
#include "test_support.h"

namespace {

// An enumeration over fixed readings: each reading hands out its matches,
// then a length-0 match; the next reading follows, and after the last the
// first comes again. With one reading every reading is the same.
struct MatchReadings {
    std::vector<std::vector<match>> readings;
    size_t reading = 0;
    size_t index = 0;
    match end_marker = {0, 0, 0};
};

const match* next_reading_step(void* context)
{
    MatchReadings* r = static_cast<MatchReadings*>(context);
    const std::vector<match>& current = r->readings[r->reading];
    if (r->index < current.size())
        return &current[r->index++];
    r->index = 0;
    r->reading = (r->reading + 1) % r->readings.size();
    return &r->end_marker;
}

match step(uint16_t offset, uint16_t length)
{
    return {offset, length, 0};
}

std::vector<int> widths_of(const value_class* list)
{
    std::vector<int> widths;
    for (; list != nullptr; list = list->next)
        widths.push_back(list->width);
    return widths;
}

// An encoding built from the given readings; released when it goes.
class BuiltEncoding {
public:
    explicit BuiltEncoding(std::vector<std::vector<match>> readings)
    {
        m_model.writer = nullptr;
        encoding_init(&m_model);
        MatchReadings walk;
        walk.readings = std::move(readings);
        encoding_build(test_crunch(), &m_model, next_reading_step, &walk);
    }
    ~BuiltEncoding() { encoding_free_tables(&m_model); }
    const encoding_tables& Tables() const { return *m_model.tables; }
    std::string Text() const { return encoding_to_text(&m_model, &test_crunch()->text); }

private:
    encoding m_model;
};

TEST(EncodingBuild, OnlyLiteralsLeaveEveryListEmpty)
{
    LogCapture log;
    BuiltEncoding built({{step(0, 1), step(0, 7), step(0, 1)}});
    EXPECT_EQ(built.Tables().length_list, nullptr);
    for (const value_class* list : built.Tables().offset_lists)
        EXPECT_EQ(list, nullptr);
    EXPECT_EQ(built.Text(), "0000000000000000,0000,0000000000000000,0000000000000000");
    EXPECT_EQ(log.Text(), "");
}

TEST(EncodingBuild, OneMatchOfLengthFiveTakesTwoLengthClasses)
{
    BuiltEncoding built({{step(0, 1), step(1, 5)}});
    // A 2-bit selector and no value bits beat the 1 + 3 bits of one class of width 3.
    EXPECT_EQ(widths_of(built.Tables().length_list), (std::vector<int>{2, 0}));
    EXPECT_EQ(widths_of(built.Tables().offset_lists[OFFSET_LIST_LENGTH_3_UP]), (std::vector<int>{0}));
    EXPECT_EQ(built.Tables().offset_lists[OFFSET_LIST_LENGTH_1], nullptr);
    EXPECT_EQ(built.Tables().offset_lists[OFFSET_LIST_LENGTH_2], nullptr);
    EXPECT_EQ(built.Text(), "2000000000000000,0000,0000000000000000,0000000000000000");
}

TEST(EncodingBuild, ThreeMatchesOfLengthTwoSpendClassesOnUncountedOffsets)
{
    BuiltEncoding built({{step(3, 2), step(3, 2), step(40, 2)}});
    // Two classes of width 0 tie with one of width 1; the smaller width wins.
    EXPECT_EQ(widths_of(built.Tables().length_list), (std::vector<int>{0, 0}));
    EXPECT_EQ(widths_of(built.Tables().offset_lists[OFFSET_LIST_LENGTH_2]),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 3, 4, 0}));
    EXPECT_EQ(class_cost(40, built.Tables().offset_lists[OFFSET_LIST_LENGTH_2], nullptr), 4.0f);
    EXPECT_EQ(built.Text(), "0000000000000000,0000,0000000000011340,0000000000000000");
}

// The offset walk prices each match with the length list that the length walk
// has just chosen. A length that list does not cover gives a penalty of about
// -100000000 bits, so the offset list gladly leaves that match's offset out.
TEST(EncodingBuild, OffsetOfAnUncoveredLengthIsLeftUncovered)
{
    const std::vector<match> both = {step(1, 3), step(100, 200)};
    BuiltEncoding consistent({both});
    BuiltEncoding shifted({{step(1, 3)}, both});

    const value_class* covering = consistent.Tables().offset_lists[OFFSET_LIST_LENGTH_3_UP];
    EXPECT_LT(class_cost(100, covering, nullptr), IMPOSSIBLE_COST);

    const value_class* leaving = shifted.Tables().offset_lists[OFFSET_LIST_LENGTH_3_UP];
    EXPECT_GE(class_cost(200, shifted.Tables().length_list, nullptr), IMPOSSIBLE_COST);
    EXPECT_EQ(widths_of(leaving), std::vector<int>(16, 0));
    EXPECT_GE(class_cost(100, leaving, nullptr), IMPOSSIBLE_COST);
}

TEST(EncodingBuild, TwoBuildsFromOnePathWalkAgree)
{
    const std::string text = "the cat sat on the mat; the cat sat on the hat; that is that.";
    byte_buffer input = buffer_of(std::vector<uint8_t>(text.begin(), text.end()));
    match_graph graph;
    match_graph_build(test_crunch(), &graph, &input, 4096);
    encoding model;
    first_encoding_build(test_crunch(), &graph, &model);
    const search_path* path = search_buffer(test_crunch(), &graph, match_cost, &model, 0);

    std::string texts[2];
    std::vector<int> length_widths[2];
    for (int i = 0; i < 2; ++i) {
        encoding rebuilt;
        rebuilt.writer = nullptr;
        encoding_init(&rebuilt);
        path_walk steps;
        path_walk_init(path, &steps);
        encoding_build(test_crunch(), &rebuilt, path_walk_next, &steps);
        texts[i] = encoding_to_text(&rebuilt, &test_crunch()->text);
        length_widths[i] = widths_of(rebuilt.tables->length_list);
        encoding_free_tables(&rebuilt);
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(length_widths[0], length_widths[1]);
    EXPECT_NE(texts[0], "0000000000000000,0000,0000000000000000,0000000000000000");

    encoding_free_tables(&model);
    match_graph_free(&graph);
    byte_buffer_release(&input);
}

// The programme's sums are 32-bit and wrap as two's complement: a class whose
// give-up cost wraps below zero wins over the honest alternative.
TEST(ClassListOptimize, CostSumsWrapAsTwosComplement)
{
    std::vector<int32_t> counts(65536, 0);
    std::vector<int32_t> penalties(65536, 0);
    counts[0] = counts[1] = 2;  // the values 1 and 2
    counts[2] = 1;
    penalties[2] = INT32_MAX;
    value_class* list = class_list_optimize(counts.data(), penalties.data(), 1, 4);
    ASSERT_NE(list, nullptr);
    // Width 0: 4 bits for value 1 plus INT32_MAX for leaving value 2 out,
    // which wraps to INT32_MIN + 3 and undercuts width 1's 2 x 5 = 10 bits.
    EXPECT_EQ(list->width, 0);
    EXPECT_EQ(list->cost, INT32_MIN + 3);
    EXPECT_EQ(list->next, nullptr);
    class_list_free(list);

    // inside x (selector + width) wraps too: 2^30 values at 1 x 2 bits.
    std::vector<int32_t> many(65536, 0);
    many[0] = many[1] = 1 << 30;
    list = class_list_optimize(many.data(), nullptr, 1, -1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width, 1);
    EXPECT_EQ(list->cost, INT32_MIN);
    class_list_free(list);
}

// A value's counter that wrapped (after 2^31 or more matches of that value)
// makes the suffix counts rise again above it. The values after a class then
// need not shrink as the class widens, and a wider class can still win
// through the wrapped product: no width may be skipped.
TEST(ClassListOptimize, CountsThatRiseAgainAfterAWrapStillTryEveryWidth)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> counts;  // value, suffix count
        bool with_penalties;                              // all 0 if given
        int32_t class_limit;
        int32_t selector_mode;
        int width;
        int32_t cost;
    };
    const std::vector<Case> cases = {
        // 1, then 2^30 of value 2 and 3 x 2^30 of value 3: nothing from 2 on,
        // -2^30 from 3 on. Width 0 leaves nothing after it, yet width 1 costs
        // (1 + 2^30) x 2 bits, which wraps to INT32_MIN + 2.
        {"length list", {{0, 1}, {1, 1}, {2, 0}, {3, -(1 << 30)}}, false, 16, -1, 1, INT32_MIN + 2},
        // One value 2; width 1 costs 5 bits, more than width 0, yet width 2
        // takes in the wrapped counts of 4 and 5: 429496730 x 6 bits wraps.
        {"offset list",
         {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, -429496729}},
         true,
         1,
         4,
         2,
         -1717986916},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> counts(65536, 0);
        std::vector<int32_t> penalties(65536, 0);
        for (const auto& [value, count] : c.counts)
            counts[static_cast<size_t>(value)] = count;
        value_class* list = class_list_optimize(counts.data(), c.with_penalties ? penalties.data() : nullptr,
                                                c.class_limit, c.selector_mode);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(int{list->width}, c.width);
        EXPECT_EQ(list->cost, c.cost);
        EXPECT_EQ(list->next, nullptr);
        class_list_free(list);
    }
}

// 4000 matches of length 65535 carry more than 2^31 bits of penalties: the
// offset rows' sums wrap (without a message; only counters are checked).
TEST(EncodingBuild, PenaltySumsBeyondThirtyTwoBitsWrapSilently)
{
    LogCapture log;
    std::vector<match> matches;
    for (int i = 0; i < 4000; ++i)
        matches.push_back(step(static_cast<uint16_t>(1 + i % 300), 65535));
    BuiltEncoding built({matches});
    EXPECT_NE(built.Tables().length_list, nullptr);
    EXPECT_NE(built.Tables().offset_lists[OFFSET_LIST_LENGTH_3_UP], nullptr);
    EXPECT_EQ(log.Text(), "");
}

#if !defined(__SANITIZE_ADDRESS__)
// Leaves the process about 1 MiB of address space and takes it all, then
// copies `list`: its first record cannot be allocated.
[[noreturn]] void copy_without_memory(const value_class* list)
{
    log_to_stderr();
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1)
        exit(3);
    fclose(statm);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + (1 << 20);
    setrlimit(RLIMIT_AS, &limit);
    // Kept in a volatile: the compiler may not drop the allocations.
    static void* volatile s_taken;
    for (size_t size = 1 << 16; size >= 8; size /= 2) {
        while ((s_taken = malloc(size)) != nullptr) {
        }
    }
    class_list_copy(list);
    exit(4);
}

// A failed copy of the chosen list ends the process with status 1.
TEST(ClassListCopyDeathTest, FailedAllocationExitsWithStatusOne)
{
    const int widths[] = {0, 1, 2};
    value_class* list = class_list_from_widths(widths, 3, -1);
    EXPECT_EXIT(copy_without_memory(list), ::testing::ExitedWithCode(1), "out of memory");
    class_list_free(list);
}
#else
TEST(ClassListCopyDeathTest, FailedAllocationExitsWithStatusOne)
{
    GTEST_SKIP() << "the sanitizer's allocator does not fail under a memory limit";
}
#endif

}  // namespace
