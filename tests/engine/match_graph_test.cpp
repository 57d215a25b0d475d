// The match graph: run counts, same-byte chains, candidate lists, the choices
// at one position and the greedy graph walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "crunch_scope.h"
#include "match_graph.h"
#include "match_graph_internal.h"
#include "match_graph_oracle.h"
#include "test_support.h"

namespace {

using Entry = std::pair<int, int>;  // offset, length
using Entries = std::vector<Entry>;

// A graph over its own copy of the data, built with the log captured.
struct Graph {
    byte_buffer input;
    match_graph graph;
    std::string log;
    Graph(const std::vector<uint8_t>& bytes, int32_t offset_limit)
    {
        input = buffer_of(bytes);
        LogCapture capture;
        match_graph_build(test_crunch(), &graph, &input, offset_limit);
        log = capture.Text();
    }
    ~Graph()
    {
        match_graph_free(&graph);
        byte_buffer_release(&input);
    }
    Entries list(int32_t position) const
    {
        Entries entries;
        for (const match* m = match_graph_matches(&graph, position); m != nullptr; m = match_next(&graph, m))
            entries.emplace_back(m->offset, m->length);
        return entries;
    }
};

Entry entry_of(const match* m)
{
    return m == nullptr ? Entry{-1, -1} : Entry{m->offset, m->length};
}

const Entry LITERAL = {0, 1};
const Entry NONE = {-1, -1};

// Up to and including the next end marker.
Entries read_walk(graph_walk* walk)
{
    Entries steps;
    for (;;) {
        const match* step = graph_walk_next(walk);
        if (step == nullptr)
            return steps;
        steps.push_back(entry_of(step));
        if (steps.size() > 100000)
            return steps;  // no end marker: the caller's check fails
    }
}

std::vector<uint8_t> bytes_of_text(const char* text)
{
    return std::vector<uint8_t>(text, text + strlen(text));
}

TEST(MatchGraph, FortyEqualBytesChainOnlyTheTopSeventeen)
{
    Graph g(std::vector<uint8_t>(40, 0x55), 4096);
    for (int32_t i = 0; i <= 40; ++i) {
        EXPECT_EQ(g.graph.run_before[i], i == 40 ? 0 : i) << i;
        EXPECT_EQ(g.graph.run_after[i], i == 40 ? 0 : 39 - i) << i;
    }
    // Below the chained top no position leads into the chain and lists only
    // the literal; the top ones lead each to the next, the highest to none.
    const oracle_chains chains = oracle_chains_build(&g.graph);
    for (int32_t i = 0; i < 23; ++i) {
        EXPECT_EQ(chains.up[static_cast<size_t>(i)], -1) << i;
        EXPECT_EQ(g.list(i), Entries{LITERAL}) << i;
    }
    for (int32_t i = 23; i < 40; ++i)
        EXPECT_EQ(chains.up[static_cast<size_t>(i)], i == 39 ? -1 : i + 1) << i;
    EXPECT_EQ(g.list(23), (Entries{{1, 24}, {1, 1}, LITERAL}));
    EXPECT_EQ(g.list(38), (Entries{{1, 39}, {1, 1}, LITERAL}));
    EXPECT_EQ(g.list(39), Entries{LITERAL});
    EXPECT_EQ(match_graph_matches(&g.graph, 40), nullptr);

    // Deep inside the run the run match is the best choice.
    const match* single = nullptr;
    const match* best = nullptr;
    match single_scratch;
    match run_scratch;
    position_choices(&g.graph, 10, &single, &best, &single_scratch, &run_scratch);
    EXPECT_EQ(entry_of(best), (Entry{1, 11}));
    EXPECT_EQ(entry_of(single), (Entry{1, 1}));
    // Either output may be left out.
    position_choices(&g.graph, 23, nullptr, &best, nullptr, &run_scratch);
    EXPECT_EQ(entry_of(best), (Entry{1, 24}));
    position_choices(&g.graph, -1, &single, &best, &single_scratch, &run_scratch);
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(best, nullptr);
}

TEST(MatchGraph, SingleByteEntriesComeFromNearOffsetsOrFromAOneByteMatch)
{
    // 01 02, twenty bytes 0A .. 1D, 03 02: the 02 at position 1 recurs 22 above.
    std::vector<uint8_t> data = {0x01, 0x02};
    for (uint8_t b = 0x0A; b <= 0x1D; ++b)
        data.push_back(b);
    data.push_back(0x03);
    data.push_back(0x02);
    Graph g(data, 4096);
    EXPECT_EQ(g.list(1), (Entries{{22, 1}, LITERAL}));
    EXPECT_EQ(g.list(0), Entries{LITERAL});
    EXPECT_EQ(g.list(23), Entries{LITERAL});

    // At an offset of 16 or less a one-byte match is listed twice: once as the
    // near single-byte entry, once as the match itself.
    Graph twice(bytes_of_text("A123456789abcdefA"), 4096);
    EXPECT_EQ(twice.list(0), (Entries{{16, 1}, {16, 1}, LITERAL}));
}

TEST(MatchGraph, OffsetLimitIsInclusive)
{
    struct Case {
        int32_t distance;
        int32_t limit;
        Entries list0;
    };
    const Case cases[] = {
        {17, 17, {{17, 1}, LITERAL}},
        {17, 16, {LITERAL}},
        {200, 200, {{200, 1}, LITERAL}},
        {200, 199, {LITERAL}},
        {12, 12, {{12, 1}, {12, 1}, LITERAL}},
        {12, 11, {LITERAL}},
    };
    for (const Case& c : cases) {
        // The byte 0 at position 0 and at `distance`, distinct bytes between.
        std::vector<uint8_t> data(static_cast<size_t>(c.distance) + 1);
        for (int32_t i = 1; i < c.distance; ++i)
            data[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        Graph g(data, c.limit);
        EXPECT_EQ(g.list(0), c.list0) << c.distance << " limit " << c.limit;
    }
}

TEST(MatchGraph, LongRunsCountInPiecesAndCapListedLengths)
{
    Graph g(std::vector<uint8_t>(70000, 0xAA), 4096);
    const uint16_t* before = g.graph.run_before;
    const uint16_t* after = g.graph.run_after;
    for (int32_t i = 0; i < 70000; ++i) {
        const int32_t piece_start = i < 65536 ? 0 : 65536;
        const int32_t piece_end = i < 65536 ? 65535 : 69999;
        ASSERT_EQ(before[i], i - piece_start) << i;
        ASSERT_EQ(after[i], piece_end - i) << i;
    }
    EXPECT_EQ(before[70000], 0);
    EXPECT_EQ(after[70000], 0);
    // A match of 69,999 bytes is listed as 65535.
    EXPECT_EQ(g.list(69998), (Entries{{1, 65535}, {1, 1}, LITERAL}));
    EXPECT_EQ(g.list(69999), Entries{LITERAL});
}

TEST(MatchGraph, ChoicesTakeTheLongestNearestMatchAndTheNearestSingleCopy)
{
    const std::string two_runs = std::string(18, 'A') + "B" + std::string(18, 'A');
    struct Case {
        const char* what;
        std::string data;
        int32_t position;
        Entries list;  // as built, shown for the reader
        Entry single;
        Entry best;
    };
    const Case cases[] = {
        // Equal lengths: the smaller offset is the better match.
        {"tie to the nearer", "BACAA", 1, {{3, 1}, {2, 1}, {2, 1}, LITERAL}, {2, 1}, {2, 1}},
        // Every source lies in the upper run of A, whose bottom (offset 2,
        // not chained, so not listed) is the nearest single-byte copy.
        {"bottom of the source's run", two_runs, 17, {}, {2, 1}, {19, 18}},
    };
    for (const Case& c : cases) {
        Graph g(std::vector<uint8_t>(c.data.begin(), c.data.end()), 4096);
        if (!c.list.empty()) {
            EXPECT_EQ(g.list(c.position), c.list) << c.what;
        }
        const match* single = nullptr;
        const match* best = nullptr;
        match single_scratch;
        match run_scratch;
        position_choices(&g.graph, c.position, &single, &best, &single_scratch, &run_scratch);
        EXPECT_EQ(entry_of(single), c.single) << c.what;
        EXPECT_EQ(entry_of(best), c.best) << c.what;
    }
}

TEST(MatchGraph, TinyInputs)
{
    Graph empty({}, 4096);
    EXPECT_EQ(empty.graph.size, 0);
    EXPECT_EQ(empty.log, "\n");
    EXPECT_EQ(match_graph_matches(&empty.graph, 0), nullptr);

    Graph one({0x42}, 4096);
    EXPECT_EQ(one.list(0), Entries{LITERAL});
    EXPECT_EQ(one.graph.run_before[0], 0);
    EXPECT_EQ(one.graph.run_after[0], 0);
    EXPECT_EQ(one.log, "\n");  // the bar of a one-byte build draws nothing
}

TEST(MatchGraph, BuildDrawsItsProgressBar)
{
    Graph g(random_bytes(300, 5), 4096);
    EXPECT_EQ(g.log, "  " + std::string(64, ' ') + "]\r [" +
                         "building.directed.acyclic.graph.building.directed.acyclic.graph.\n");
}

TEST(MatchGraph, MatchUsableRejectsOnlyFarSingleBytes)
{
    struct Case {
        uint16_t offset;
        uint16_t length;
        bool usable;
    };
    const Case cases[] = {{33, 1, false}, {32, 1, true},    {1, 1, true},   {65535, 1, false},
                          {4096, 2, true}, {65535, 3, true}, {0, 1, true}};
    for (const Case& c : cases) {
        const match m = {c.offset, c.length, 0};
        EXPECT_EQ(match_usable(&m), c.usable) << c.offset << "," << c.length;
    }
}

TEST(MatchGraph, ListsHoldTrueMatchesEndingInTheLiteralAsTheStraightforwardBuildDoes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t limit;
    };
    std::vector<uint8_t> runs;
    for (int k = 0; k < 40; ++k)
        runs.insert(runs.end(), static_cast<size_t>(k % 7 * 9 + 1), static_cast<uint8_t>(k % 3));
    std::vector<uint8_t> small_alphabet = random_bytes(3000, 11);
    for (uint8_t& b : small_alphabet)
        b &= 1;
    std::vector<uint8_t> text;
    for (int k = 0; k < 120; ++k)
        for (const char* w = k % 5 == 0 ? "the cruncher " : "a part file "; *w; ++w)
            text.push_back(static_cast<uint8_t>(*w ^ (k % 11 == 0 ? 1 : 0)));
    const Case cases[] = {
        {"random", random_bytes(4000, 1), 4096},
        {"runs of varied length", runs, 4096},
        {"two byte values", small_alphabet, 300},
        {"repeated words", text, 4096},
        {"one long run", std::vector<uint8_t>(1000, 7), 100},
    };
    for (const Case& c : cases) {
        Graph g(c.data, c.limit);
        const int32_t n = static_cast<int32_t>(c.data.size());
        const oracle_chains chains = oracle_chains_build(&g.graph);
        for (int32_t i = 0; i < n; ++i) {
            const match* m = match_graph_matches(&g.graph, i);
            ASSERT_NE(m, nullptr) << c.what << " at " << i;
            for (; match_next(&g.graph, m) != nullptr; m = match_next(&g.graph, m)) {
                ASSERT_NE(m->offset, 0) << c.what << " at " << i;
                ASSERT_LE(m->offset, c.limit) << c.what << " at " << i;
                ASSERT_GE(m->length, 1);
                ASSERT_LE(m->length, i + 1) << c.what << " at " << i;
                ASSERT_LT(i + m->offset, n) << c.what << " at " << i;
                for (int32_t k = i - m->length + 1; k <= i; ++k)
                    ASSERT_EQ(c.data[static_cast<size_t>(k)], c.data[static_cast<size_t>(k + m->offset)])
                        << c.what << " at " << i << ": offset " << m->offset << " length " << m->length;
            }
            ASSERT_EQ(entry_of(m), LITERAL) << c.what << " at " << i;

            // The same entries in the same order as the candidate-by-candidate build.
            Entries oracle;
            for (const match* o = oracle_find_matches(&g.graph, chains, i); o != nullptr; o = match_next(&g.graph, o))
                oracle.emplace_back(o->offset, o->length);
            ASSERT_EQ(g.list(i), oracle) << c.what << " at " << i;
        }
    }
}

TEST(GraphWalk, FirstReadingIsOneSweepWithTheBonusLaterReadingsTwo)
{
    // A B C B C A B: at position 2 the best match (2,2) meets a two-byte best
    // match (5,2) just below; the bonus then prefers the single-byte copy.
    Graph g(bytes_of_text("ABCBCAB"), 4096);
    graph_walk walk;
    graph_walk_init(&g.graph, &walk);
    EXPECT_EQ(walk.position, 6);
    EXPECT_EQ(walk.bonus_on, 1);
    const Entries with_bonus = {LITERAL, LITERAL, LITERAL, {3, 1}, {2, 1}, {5, 2}};
    const Entries without_bonus = {LITERAL, LITERAL, LITERAL, {3, 1}, {2, 2}, {5, 1}};
    EXPECT_EQ(read_walk(&walk), with_bonus);
    Entries twice = without_bonus;
    twice.insert(twice.end(), with_bonus.begin(), with_bonus.end());
    EXPECT_EQ(read_walk(&walk), twice);
    EXPECT_EQ(read_walk(&walk), twice);
}

TEST(GraphWalk, SweepsCoverTheDataAndEndAtOnceWhenItIsEmpty)
{
    Graph empty({}, 4096);
    graph_walk walk;
    graph_walk_init(&empty.graph, &walk);
    for (int reading = 0; reading < 3; ++reading)
        EXPECT_EQ(graph_walk_next(&walk), nullptr) << reading;

    Graph one({9}, 4096);
    graph_walk_init(&one.graph, &walk);
    EXPECT_EQ(read_walk(&walk), Entries{LITERAL});
    EXPECT_EQ(read_walk(&walk), (Entries{LITERAL, LITERAL}));

    for (const std::vector<uint8_t>& data :
         {random_bytes(2000, 3), std::vector<uint8_t>(3000, 1), bytes_of_text("abababababcabcabcabcxyzxyz")}) {
        Graph g(data, 4096);
        const int32_t n = static_cast<int32_t>(data.size());
        graph_walk_init(&g.graph, &walk);
        for (int reading = 0; reading < 3; ++reading) {
            int64_t covered = 0;
            for (const Entry& step : read_walk(&walk)) {
                ASSERT_GE(step.second, 1);
                covered += step.second;
            }
            EXPECT_EQ(covered, reading == 0 ? n : 2 * n) << "reading " << reading;
        }
    }
}

}  // namespace

// The list build splits the positions between threads: any number of them
// gives the same lists (the input is long enough for four).
TEST(MatchGraph, ThreadsGiveTheListsOfOneThread)
{
    std::vector<uint8_t> data = near_copies(600000, 21);
    const std::vector<uint8_t> noise = runs_and_noise();
    data.insert(data.begin() + 100000, noise.begin(), noise.end());
    byte_buffer input = buffer_of(data);
    std::vector<std::vector<Entry>> lists[2];
    for (int32_t threads : {1, 4}) {
        crunch_settings settings = crunch_settings_default();
        settings.threads = threads;
        crunch_context* crunch = crunch_context_create(&settings);
        match_graph graph;
        {
            LogCapture quiet;
            ASSERT_TRUE(match_graph_build(crunch, &graph, &input, 4096));
        }
        std::vector<std::vector<Entry>>& got = lists[threads == 1 ? 0 : 1];
        for (int32_t i = 0; i < graph.size; ++i) {
            got.emplace_back();
            for (const match* m = match_graph_matches(&graph, i); m != nullptr; m = match_next(&graph, m))
                got.back().emplace_back(m->offset, m->length);
        }
        match_graph_free(&graph);
        crunch_context_free(crunch);
    }
    ASSERT_EQ(lists[0].size(), data.size());
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(lists[0][i], lists[1][i]) << "position " << i;
    byte_buffer_release(&input);
}
