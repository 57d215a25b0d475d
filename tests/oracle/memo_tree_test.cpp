/*
 * Checks the radix tree through put and get, and also by looking straight at its level count and
 * node slots, so a change of node layout breaks tests here even when lookups still work. The
 * fixture gives each test a new tree and clears it afterwards; a test that clears the tree itself
 * must initialise it again before it ends. Stored values are addresses within g_values, compared
 * but not dereferenced.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "memo_tree.h"
#include "test_support.h"

namespace {

int g_values[4];
void* const A = &g_values[0];
void* const B = &g_values[1];

// Valid only for a tree with at least one level; with none, the root is the value itself.
void** slots(void* node)
{
    return static_cast<void**>(node);
}

class MemoTree : public ::testing::Test {
protected:
    void SetUp() override { memo_tree_init(&tree); }
    void TearDown() override { memo_tree_clear(&tree, nullptr, nullptr); }
    memo_tree tree;
};

TEST_F(MemoTree, NewTreeFindsNothing)
{
    // 2047 is the last key of one digit, 2048 the first of two.
    for (uint32_t key : {0u, 1u, 2047u, 2048u, 0xFFFFFFFFu})
        EXPECT_EQ(memo_tree_get(&tree, key), nullptr) << key;
}

TEST_F(MemoTree, KeyZeroLivesInTheRootUntilAnotherKeyGrowsTheTree)
{
    memo_tree_put(&tree, 0, A);
    EXPECT_EQ(tree.levels, 0);
    EXPECT_EQ(tree.root, A);

    memo_tree_put(&tree, 5, B);
    ASSERT_EQ(tree.levels, 1);
    EXPECT_EQ(slots(tree.root)[0], A);
    EXPECT_EQ(slots(tree.root)[5], B);
    EXPECT_EQ(memo_tree_get(&tree, 0), A);
    EXPECT_EQ(memo_tree_get(&tree, 5), B);
}

TEST_F(MemoTree, KeyOfTwelveBitsGrowsTheTreeTwice)
{
    memo_tree_put(&tree, 2048, A);
    ASSERT_EQ(tree.levels, 2);
    // 2048 has the digits 1 and 0. The first growth still lacks digit 1, so a second puts that
    // empty node under slot 0.
    void* first_growth = slots(tree.root)[0];
    ASSERT_NE(first_growth, nullptr);
    for (int i = 0; i < MEMO_SLOTS; ++i)
        ASSERT_EQ(slots(first_growth)[i], nullptr) << i;
    ASSERT_NE(slots(tree.root)[1], nullptr);
    EXPECT_EQ(slots(slots(tree.root)[1])[0], A);
    EXPECT_EQ(memo_tree_get(&tree, 2048), A);
    EXPECT_EQ(memo_tree_get(&tree, 0), nullptr);
}

TEST_F(MemoTree, KeyWithADigitTheTreeLacksIsNotFound)
{
    memo_tree_put(&tree, 5, A);
    ASSERT_EQ(tree.levels, 1);
    // 2053 shares its low digit 5 with the stored key; only the range check keeps A from being
    // returned.
    EXPECT_EQ(memo_tree_get(&tree, 2048 + 5), nullptr);
}

TEST_F(MemoTree, PutReplacesAndNoneErases)
{
    memo_tree_put(&tree, 77, A);
    memo_tree_put(&tree, 77, B);
    EXPECT_EQ(memo_tree_get(&tree, 77), B);
    memo_tree_put(&tree, 77, nullptr);
    EXPECT_EQ(memo_tree_get(&tree, 77), nullptr);
}

TEST_F(MemoTree, FullWidthKeysNeedThreeLevels)
{
    memo_tree_put(&tree, 0xFFFFFFFFu, A);
    memo_tree_put(&tree, 0x80000000u, B);
    // Two levels cover 22 bits and three cover 33, so the range check's shift of 33 must be
    // skipped.
    EXPECT_EQ(tree.levels, 3);
    EXPECT_EQ(memo_tree_get(&tree, 0xFFFFFFFFu), A);
    EXPECT_EQ(memo_tree_get(&tree, 0x80000000u), B);
    EXPECT_EQ(memo_tree_get(&tree, 0x7FFFFFFFu), nullptr);
}

// The optimiser's keys: class limit x start value + class index, below 2^20.
TEST_F(MemoTree, AgreesWithAMapOverTheOptimisersKeyRange)
{
    std::map<uint32_t, void*> expected;
    std::vector<uint8_t> noise = random_bytes(3 * 20000, 7);
    for (size_t i = 0; i < noise.size(); i += 3) {
        const uint32_t key = (noise[i] | noise[i + 1] << 8 | noise[i + 2] << 16) & 0xFFFFF;
        void* value = &g_values[i % 4];
        memo_tree_put(&tree, key, value);
        expected[key] = value;
    }
    // Keys of 20 bits fit two 11-bit digits.
    EXPECT_LE(tree.levels, 2);
    for (const auto& [key, value] : expected)
        ASSERT_EQ(memo_tree_get(&tree, key), value) << key;
    for (uint32_t key = 0; key < 4096; ++key) {
        if (expected.count(key) == 0) {
            ASSERT_EQ(memo_tree_get(&tree, key), nullptr) << key;
        }
    }
}

struct Visits {
    int calls = 0;
    std::vector<void*> values;
};

void record_visit(void* value, void* user)
{
    Visits* visits = static_cast<Visits*>(user);
    visits->calls += 1;
    // Empty slots are visited too, so they count as calls but leave no value.
    if (value != nullptr)
        visits->values.push_back(value);
}

TEST_F(MemoTree, ClearVisitsEverySlotOfEveryLowestNodeAndFreesTheNodes)
{
    memo_tree_put(&tree, 3, A);
    memo_tree_put(&tree, 2048 + 1, B);  // two levels, two lowest nodes
    Visits visits;
    memo_tree_clear(&tree, record_visit, &visits);
    // The top node's empty slots lead to no lowest node and add no calls.
    EXPECT_EQ(visits.calls, 2 * MEMO_SLOTS);
    // Slots are handled from the highest down.
    EXPECT_EQ(visits.values, (std::vector<void*>{B, A}));
    EXPECT_EQ(tree.levels, 0);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.pool.chunk, -1) << "node chunks stay allocated";

    memo_tree_init(&tree);
    memo_tree_put(&tree, 0, A);
    Visits root_only;
    memo_tree_clear(&tree, record_visit, &root_only);
    // Without levels the root is the single value slot.
    EXPECT_EQ(root_only.calls, 1);
    EXPECT_EQ(root_only.values, (std::vector<void*>{A}));

    memo_tree_init(&tree);  // for TearDown
    EXPECT_EQ(memo_tree_get(&tree, 0), nullptr);
}

}  // namespace
