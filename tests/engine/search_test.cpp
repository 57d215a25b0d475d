// The cheapest-path search and the path walk.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crunch_scope.h"
#include "match_graph.h"
#include "match_graph_internal.h"
#include "optimal/encoding.h"
#include "search.h"
#include "search_oracle.h"
#include "test_support.h"
#include "widths_encoding.h"

namespace {

using Entry = std::pair<int, int>;  // offset, length
using Entries = std::vector<Entry>;

const Entry LITERAL = {0, 1};
const Entry END = {0, 0};
const std::string FRAME = "  " + std::string(64, ' ') + "]\r [";

std::vector<uint8_t> bytes_of_text(const char* text)
{
    return std::vector<uint8_t>(text, text + strlen(text));
}

std::vector<uint8_t> distinct_bytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// A graph built from data, with the log captured.
struct Graph {
    byte_buffer input;
    match_graph graph;
    explicit Graph(const std::vector<uint8_t>& bytes, int32_t offset_limit = 4096)
    {
        input = buffer_of(bytes);
        LogCapture capture;
        match_graph_build(test_crunch(), &graph, &input, offset_limit);
    }
    ~Graph()
    {
        match_graph_free(&graph);
        byte_buffer_release(&input);
    }
};

// A graph whose lists are given by hand (an empty list stands for a position
// without one) and whose run counts are those of `run_data`, or all 0.
struct HandGraph {
    match_graph graph;
    std::vector<uint32_t> heads;
    std::vector<uint16_t> run_before;
    std::vector<uint16_t> run_after;

    HandGraph(const std::vector<Entries>& lists, const std::vector<uint8_t>& run_data = {})
    {
        const size_t n = lists.size();
        heads.assign(n + 1, 0);
        run_before.assign(n + 1, 0);
        run_after.assign(n + 1, 0);
        if (!run_data.empty()) {
            Graph counts(run_data);
            for (size_t i = 0; i <= n; ++i) {
                run_before[i] = counts.graph.run_before[i];
                run_after[i] = counts.graph.run_after[i];
            }
        }
        memset(&graph, 0, sizeof graph);
        chunkpool_prepare(&graph.pool, static_cast<int32_t>(sizeof(match)));
        for (size_t i = 0; i < n; ++i) {
            uint32_t head = 0;
            for (auto it = lists[i].rbegin(); it != lists[i].rend(); ++it)
                head = match_push(&graph, head, it->second, it->first);
            heads[i] = head;
        }
        graph.lists = heads.data();
        graph.run_before = run_before.data();
        graph.run_after = run_after.data();
        graph.size = static_cast<int32_t>(n);
        graph.offset_limit = 65535;
    }
    ~HandGraph() { chunkpool_release_all(&graph.pool); }
    HandGraph(const HandGraph&) = delete;
    HandGraph& operator=(const HandGraph&) = delete;
};

// Prices from a table: literal steps at `literal` bits per byte, listed
// (offset, length) pairs at their price, everything else at `other`.
struct CostTable {
    float literal = 9.0f;
    float other = 2e8f;
    std::map<Entry, float> prices;
};
const CostTable* s_table = nullptr;

float table_cost(const match* step, const encoding*)
{
    if (step->offset == 0)
        return s_table->literal * static_cast<float>(step->length);
    const auto found = s_table->prices.find({step->offset, step->length});
    return found == s_table->prices.end() ? s_table->other : found->second;
}

using Model = WidthsEncoding;

// Checks that the production search left the same nodes as the
// straightforward one-length-at-a-time search.
void expect_same_nodes(const path_node* path, const path_node* oracle, int32_t n, const std::string& what)
{
    for (int32_t k = 0; k <= n; ++k) {
        const path_node& a = path[k];
        const path_node& b = oracle[k];
        // The step's length also fixes the node it leads to.
        const bool same = a.step.offset == b.step.offset && a.step.length == b.step.length &&
                          a.offset_sum == b.offset_sum && a.cost == b.cost;
        ASSERT_TRUE(same) << what << ": node " << k << " holds (" << a.step.offset << "," << a.step.length
                          << ") cost " << a.cost << " sum " << a.offset_sum
                          << "; the one-length-at-a-time search gives (" << b.step.offset << "," << b.step.length
                          << ") cost " << b.cost << " sum " << b.offset_sum;
    }
}

// Runs the search (and, for comparison, the straightforward search) with the
// log captured; returns the search's path.
path_node* search_checked(const match_graph* graph, match_cost_fn cost, const encoding* model, int literal_runs,
                          std::string* log = nullptr)
{
    const path_node* oracle;
    {
        LogCapture quiet;
        oracle = oracle_search_buffer(graph, cost, model, literal_runs);
    }
    LogCapture capture;
    EXPECT_NE(search_buffer(test_crunch(), graph, cost, model, literal_runs), nullptr);
    if (log != nullptr)
        *log = capture.Text();
    // The nodes of the latest search, kept for the caller until the next.
    static std::vector<path_node> s_nodes;
    const std::vector<path_node> nodes = search_buffer_nodes(test_crunch(), graph->size);
    s_nodes.assign(nodes.begin(), nodes.end());
    EXPECT_EQ(s_nodes.size(), static_cast<size_t>(graph->size) + 1) << "the search kept every node's cost";
    if (s_nodes.size() != static_cast<size_t>(graph->size) + 1)
        s_nodes = std::vector<path_node>(static_cast<size_t>(graph->size) + 1, path_node{});
    expect_same_nodes(s_nodes.data(), oracle, graph->size, "search");
    return s_nodes.data();
}

path_node* search_with(const match_graph* graph, const Model& m, int literal_runs = 0,
                       std::string* log = nullptr)
{
    return search_checked(graph, match_cost, &m.model, literal_runs, log);
}

// The search prices the lengths of one length class alike: a table gets a
// model whose classes hold one length each, 1 to 16.
path_node* search_with(const match_graph* graph, const CostTable& table, int literal_runs = 0,
                       std::string* log = nullptr)
{
    static const Model per_length(std::vector<int>(16, 0), {}, {}, {});
    s_table = &table;
    return search_checked(graph, table_cost, &per_length.model, literal_runs, log);
}

// The steps of a path from node 0 up to, not including, the end node.
Entries steps_of(const path_node* path)
{
    Entries steps;
    for (const path_node* node = path; node != nullptr && path_node_link(node) != nullptr;
         node = path_node_link(node))
        steps.emplace_back(node->step.offset, node->step.length);
    return steps;
}

Entry step_of(const path_node* node)
{
    return {node->step.offset, node->step.length};
}

// Checks that the path from node 0 covers positions 0 to n - 1 once each, in
// order, ending in the end node, and that every node's cost is the exact sum
// of the prices of the steps from it to the end.
void expect_consistent_path(const path_node* path, int32_t n, match_cost_fn cost, const encoding* model,
                            const std::string& what)
{
    std::vector<const path_node*> nodes;
    int32_t position = 0;
    const path_node* node = path;
    for (; path_node_link(node) != nullptr; node = path_node_link(node)) {
        ASSERT_EQ(node - path, position) << what;
        ASSERT_GE(node->step.length, 1) << what << " at " << position;
        nodes.push_back(node);
        position += node->step.length;
        ASSERT_LE(position, n) << what;
    }
    ASSERT_EQ(node - path, n) << what;
    EXPECT_EQ(step_of(node), END) << what;
    EXPECT_EQ(node->cost, 0.0f) << what;
    EXPECT_EQ(node->offset_sum, 0u) << what;

    double total = 0.0;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const match step = {(*it)->step.offset, (*it)->step.length, 0};
        const float bits = step.offset == 0 && step.length > 1
                               ? static_cast<float>(8 * step.length + 35)  // a literal run
                               : cost(&step, model);
        ASSERT_LT(bits, IMPOSSIBLE_COST) << what << " at " << *it - path;
        total = total + bits;
        ASSERT_EQ((*it)->cost, total) << what << " at " << *it - path;
    }
}

TEST(Search, EmptyDataGivesTheEndNodeAloneAndAnEmptyBar)
{
    Graph g({});
    Model empty({}, {}, {}, {});
    std::string log;
    path_node* path = search_with(&g.graph, empty, 0, &log);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(step_of(path), END);
    EXPECT_EQ(path->cost, 0.0f);
    EXPECT_EQ(path->offset_sum, 0u);
    EXPECT_EQ(path_node_link(path), nullptr);
    EXPECT_EQ(log, "\n");
}

TEST(Search, OneByteIsOneLiteral)
{
    Graph g({0x42});
    Model empty({}, {}, {}, {});
    for (int literal_runs : {0, 1}) {
        path_node* path = search_with(&g.graph, empty, literal_runs);
        EXPECT_EQ(step_of(path), LITERAL);
        EXPECT_EQ(path->cost, 9.0f);
        ASSERT_EQ(path_node_link(path), path + 1);
        EXPECT_EQ(step_of(path + 1), END);
        EXPECT_EQ(path_node_link(path + 1), nullptr);
    }
}

TEST(Search, DrawsItsBarAndEndsTheLine)
{
    Graph g(random_bytes(3, 1));
    Model empty({}, {}, {}, {});
    std::string log;
    search_with(&g.graph, empty, 0, &log);
    EXPECT_EQ(log, FRAME + "finding.cheapest.path.finding.cheapest.path.finding.cheapest.pat\n");
}

TEST(Search, FindsHandWorkedCheapestPaths)
{
    // A B A B: lengths {1} 1 bit, {2} 2 bits; offset 2 costs 2 bits for
    // length 1 and 4 bits for length 2. (2,2) costs 7, (2,1) 4, a literal 9:
    // (2,2) + two literals = 25 beats two literals + two (2,1) = 26.
    {
        Graph g(bytes_of_text("ABAB"));
        Model m({0, 0}, {0, 0}, {0, 0}, {0, 0});
        path_node* path = search_with(&g.graph, m);
        EXPECT_EQ(steps_of(path), (Entries{{2, 2}, LITERAL, LITERAL}));
        EXPECT_EQ(path->cost, 25.0f);
        EXPECT_EQ(path->offset_sum, 2u);
    }
    // ABCDEF twice; lengths above 4 cannot be coded, so the six-byte match is
    // taken as 4 + 2 (12 + 10 bits) instead: 6 literals + 22 = 76. The
    // equally cheap 2 + 4 reaches node 0 later, from another node, and does
    // not replace it.
    {
        Graph g(bytes_of_text("ABCDEFABCDEF"));
        Model m({0, 0, 1}, {3}, {3}, {3});
        path_node* path = search_with(&g.graph, m);
        EXPECT_EQ(steps_of(path), (Entries{{6, 4}, {6, 2}, LITERAL, LITERAL, LITERAL, LITERAL, LITERAL, LITERAL}));
        EXPECT_EQ(path->cost, 76.0f);
        EXPECT_EQ(path->offset_sum, 12u);
    }
}

TEST(Search, ListStepTiesFollowTheTieRules)
{
    struct Case {
        const char* what;
        std::vector<Entries> lists;
        std::map<Entry, float> prices;
        Entry step_at_0;
        uint32_t sum_at_0;
    };
    const Case cases[] = {
        {"a literal wins a tie", {{{5, 1}, {3, 1}, LITERAL}}, {{{5, 1}, 9.0f}, {{3, 1}, 9.0f}}, LITERAL, 0},
        {"a later entry of the same length with a smaller offset sum wins",
         {{{5, 1}, {3, 1}, LITERAL}},
         {{{5, 1}, 4.0f}, {{3, 1}, 4.0f}},
         {3, 1},
         3},
        {"a later entry with a larger offset sum does not",
         {{{3, 1}, {5, 1}, LITERAL}},
         {{{5, 1}, 4.0f}, {{3, 1}, 4.0f}},
         {3, 1},
         3},
        {"a strictly cheaper later entry wins whatever its sum",
         {{{3, 1}, {5, 1}, LITERAL}},
         {{{5, 1}, 3.5f}, {{3, 1}, 4.0f}},
         {5, 1},
         5},
        // Node 0 from node 2 by (7,2) at 12, then from node 1 (a literal, 9)
        // by (3,1) at 9 + 3: a tie with another length, smaller offset sum.
        {"a step of another length never replaces on a tie",
         {{{3, 1}}, {{7, 2}, LITERAL}},
         {{{7, 2}, 12.0f}, {{3, 1}, 3.0f}},
         {7, 2},
         7},
        {"a cheaper step of another length does",
         {{{3, 1}}, {{7, 2}, LITERAL}},
         {{{7, 2}, 12.0f}, {{3, 1}, 2.5f}},
         {3, 1},
         3},
        {"a literal from another node wins a tie too", {{LITERAL}, {{7, 2}, LITERAL}}, {{{7, 2}, 18.0f}}, LITERAL, 0},
    };
    for (const Case& c : cases) {
        HandGraph g(c.lists);
        CostTable table;
        table.prices = c.prices;
        path_node* path = search_with(&g.graph, table);
        EXPECT_EQ(step_of(path), c.step_at_0) << c.what;
        EXPECT_EQ(path->offset_sum, c.sum_at_0) << c.what;
    }
}

TEST(Search, RunMatchesReplaceOnlyWhenStrictlyCheaper)
{
    // X A A A, lists with literals only: node 3 is the run anchor; the run
    // match (1,1) into node 2 competes with the literal into it (18 bits).
    const std::vector<Entries> lists(4, Entries{LITERAL});
    HandGraph g(lists, bytes_of_text("XAAA"));
    struct Case {
        float run1;
        Entry step_at_2;
        float cost_at_2;
    };
    for (const Case& c : {Case{9.0f, LITERAL, 18.0f}, Case{8.5f, {1, 1}, 17.5f}}) {
        CostTable table;
        table.prices = {{{1, 1}, c.run1}, {{1, 2}, 10.0f}};
        path_node* path = search_with(&g.graph, table);
        EXPECT_EQ(step_of(path + 2), c.step_at_2) << c.run1;
        EXPECT_EQ(path[2].cost, c.cost_at_2) << c.run1;
        // The two-byte run match from node 3 into node 1 is cheaper either way.
        EXPECT_EQ(step_of(path + 1), (Entry{1, 2}));
        EXPECT_EQ(path_node_link(path + 1), path + 3);
        EXPECT_EQ(path[1].offset_sum, 1u);
        EXPECT_EQ(path[1].cost, 19.0f);
        expect_consistent_path(path, 4, table_cost, nullptr, "run match");
    }
}

TEST(Search, RefusesAStepWhoseOwnCostIsImpossible)
{
    // A step priced at 100000000 bits is refused even where every other path
    // costs more; one priced at the float just below is taken.
    const std::vector<Entries> one_byte = {{{5, 1}, LITERAL}};
    const std::vector<Entries> two_bytes = {{LITERAL}, {{5, 2}, LITERAL}};
    const std::vector<Entries> run = std::vector<Entries>(4, Entries{LITERAL});
    struct Case {
        const char* what;
        const std::vector<Entries>* lists;
        const char* run_data;  // the bytes whose runs the graph counts, or ""
        float literal;         // bits per literal byte
        Entry priced;          // the one step with a price of its own
        float price;
        int32_t node;          // the node whose step is checked
        Entry step;
        double cost;
        size_t steps;  // of the path from node 0
    };
    const Case cases[] = {
        // One byte listed as (5,1) and a literal that cannot be coded.
        {"a list step at 100000000", &one_byte, "", 2e8f, {5, 1}, 100000000.0f, 0, END, 0.0, 0},
        {"a list step just below", &one_byte, "", 2e8f, {5, 1}, 99999992.0f, 0, {5, 1}, 99999992.0, 1},
        // Two bytes at 6e7 bits each: the literal path costs 1.2e8.
        {"a longer list step at 100000000", &two_bytes, "", 6e7f, {5, 2}, 100000000.0f, 0, LITERAL, 120000000.0, 2},
        {"a longer list step just below", &two_bytes, "", 6e7f, {5, 2}, 99999992.0f, 0, {5, 2}, 99999992.0, 1},
        // X A A A: the run match (1,2) from node 3 into node 1 scores 6e7 plus
        // its price, against 1.8e8 by literals.
        {"a run match at 100000000", &run, "XAAA", 6e7f, {1, 2}, 100000000.0f, 1, LITERAL, 180000000.0, 4},
        {"a run match just below", &run, "XAAA", 6e7f, {1, 2}, 99999992.0f, 1, {1, 2}, 60000000.0 + 99999992.0, 3},
    };
    for (const Case& c : cases) {
        HandGraph g(*c.lists, bytes_of_text(c.run_data));
        CostTable table;
        table.literal = c.literal;
        table.prices = {{c.priced, c.price}};
        path_node* path = search_with(&g.graph, table);
        EXPECT_EQ(step_of(path + c.node), c.step) << c.what;
        EXPECT_EQ(path[c.node].cost, c.cost) << c.what;
        EXPECT_EQ(steps_of(path).size(), c.steps) << c.what;
    }
}

float costly_literal_cost(const match* step, const encoding* model)
{
    return step->offset == 0 ? 5e7f * static_cast<float>(step->length) : match_cost(step, model);
}

TEST(Search, PathsCostingMoreThanTheImpossibleMarkStillReachEveryNode)
{
    Model m({0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4}, {2, 4, 6}, {4, 8, 10});
    const std::vector<uint8_t> inputs[] = {random_bytes(300, 21), bytes_of_text("abcabcabcXYZabcab"),
                                           bytes_of_text("xxxxxxxxxxxxxxxxxxxxxxxxxyyyyyyyyyyyyyyyyyyyy")};
    for (const std::vector<uint8_t>& data : inputs) {
        Graph g(data);
        const int32_t n = static_cast<int32_t>(data.size());
        path_node* path = search_checked(&g.graph, costly_literal_cost, &m.model, 0);
        for (int32_t k = 0; k < n; ++k)
            ASSERT_NE(path[k].step.length, 0) << "node " << k << " of " << n;
        EXPECT_GE(path->cost, IMPOSSIBLE_COST);
        expect_consistent_path(path, n, costly_literal_cost, &m.model, "costly literals");
    }
}

TEST(Search, OffsetSumsRoundTheSourceSumToAFloat)
{
    // 256 steps of offset 65535 and one of 257 reach node 1 with the sum
    // 16,777,217; the step of offset 1 into node 0 adds to 16,777,216.
    std::vector<Entries> lists(258, Entries{{65535, 1}});
    lists[257] = {{257, 1}};
    lists[0] = {{1, 1}};
    HandGraph g(lists);
    CostTable table;
    table.other = 1.0f;
    path_node* path = search_with(&g.graph, table);
    EXPECT_EQ(path[1].offset_sum, 16777217u);
    EXPECT_EQ(path[0].offset_sum, 16777217u);
    EXPECT_EQ(path[0].cost, 258.0f);
}

TEST(Search, OffsetSumsWrapAroundModulo2To32)
{
    // Counted from the end node: 65536 steps of offset 32768 sum to 2^31,
    // every sum a multiple of 2^15 and so exact as a float. Steps of offset
    // 65535 follow. The first gives 2^31 + 65535 = 65536 * 32769 - 1; above
    // 2^31 floats lie 256 apart, so each such sum rounds up by one before the
    // next 65535 is added, and after b of them the sum is 65536 * (32768 + b)
    // - 1. At b = 32768 that is 2^32 - 1, which rounds to 2^32: the next step
    // wraps to 65535, and the one after adds 65535 to it exactly.
    const size_t halves = 65536;
    const size_t fulls = 32770;
    std::vector<Entries> lists(fulls, Entries{{65535, 1}});
    lists.resize(fulls + halves, Entries{{32768, 1}});
    HandGraph g(lists);
    CostTable table;
    table.other = 1.0f;
    path_node* path = search_with(&g.graph, table);

    const int32_t n = static_cast<int32_t>(lists.size());
    struct Case {
        int32_t steps;  // from the node to the end node
        uint32_t sum;
    };
    const Case cases[] = {
        {1, 32768u},
        {65536, 2147483648u},
        {65537, 2147549183u},
        {65538, 2147614719u},
        {65536 + 32767, 4294901759u},
        {65536 + 32768, 4294967295u},
        {65536 + 32769, 65535u},
        {65536 + 32770, 131070u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path[n - c.steps].offset_sum, c.sum) << c.steps << " steps from the end";
}

TEST(Search, LiteralRunsPayFromThirtySixBytesAndNeverReachNodeZero)
{
    // Distinct bytes, no match possible. A run of m bytes costs 8m + 35 against
    // 9m by literals: 35 bytes tie, 36 pay. Node 0 is never handled, so its
    // byte is always a literal and the run ends at node 1.
    Model empty({}, {}, {}, {});
    const Entries literals_35(35, LITERAL);
    const Entries literals_36(36, LITERAL);
    const Entries literals_50(50, LITERAL);
    struct Case {
        size_t size;
        int literal_runs;
        const Entries& steps;
        float cost;
    };
    const Entries run_36 = {LITERAL, {0, 36}};
    const Entries run_49 = {LITERAL, {0, 49}};
    const Case cases[] = {
        {35, 1, literals_35, 315.0f},
        {36, 1, literals_36, 324.0f},  // the run of 35 into node 1 only ties
        {37, 1, run_36, 323.0f + 9.0f},
        {50, 1, run_49, 8.0f * 49 + 35 + 9},
        {50, 0, literals_50, 450.0f},
    };
    for (const Case& c : cases) {
        Graph g(distinct_bytes(c.size));
        path_node* path = search_with(&g.graph, empty, c.literal_runs);
        EXPECT_EQ(steps_of(path), c.steps) << c.size << " runs " << c.literal_runs;
        EXPECT_EQ(path->cost, c.cost) << c.size << " runs " << c.literal_runs;
        EXPECT_EQ(path[1].offset_sum, 0u);
    }
}

TEST(Search, LiteralRunStartStaysWhileARunFromItBreaksEven)
{
    // 39 bytes. From the end node a (7,2) step of 16 bits reaches node 37:
    // exactly 8 bits a byte, so the run start stays at the end node and the
    // run into node 1 covers all 38 bytes above position 0 (8 * 38 + 35 =
    // 339 against 16 + 9 * 36 = 340 by the (7,2) step and literals).
    std::vector<Entries> lists(39, Entries{LITERAL});
    lists[38] = {{7, 2}, LITERAL};
    HandGraph g(lists);
    CostTable table;
    table.prices = {{{7, 2}, 16.0f}};
    path_node* path = search_with(&g.graph, table, 1);
    EXPECT_EQ(steps_of(path), (Entries{LITERAL, {0, 38}}));
    EXPECT_EQ(path->cost, 348.0f);
}

TEST(Search, LiteralRunsStayWithinSixteenBits)
{
    const int32_t n = 140000;
    HandGraph g(std::vector<Entries>(static_cast<size_t>(n), Entries{LITERAL}));
    CostTable table;
    path_node* path = search_with(&g.graph, table, 1);
    int runs = 0;
    for (const Entry& step : steps_of(path)) {
        ASSERT_EQ(step.first, 0);
        ASSERT_GE(step.second, 1);
        ASSERT_LE(step.second, 65535);
        runs += step.second > 1;
    }
    EXPECT_GE(runs, 3);
    expect_consistent_path(path, n, table_cost, nullptr, "long literal stretch");
}

TEST(Search, StopsAtAPositionWithoutAList)
{
    HandGraph g({{LITERAL}, {}, {LITERAL}});
    CostTable table;
    std::string log;
    path_node* path = search_with(&g.graph, table, 0, &log);
    const std::string report = "No matches at len 2.\n\n";
    ASSERT_GE(log.size(), report.size());
    EXPECT_EQ(log.substr(log.size() - report.size()), report);
    EXPECT_EQ(step_of(path + 2), LITERAL);
    EXPECT_EQ(step_of(path), END);
}

TEST(Search, TheNextSearchOverwritesThePreviousPath)
{
    Graph g(bytes_of_text("ABAB"));
    Model cheap({0, 0}, {0, 0}, {0, 0}, {0, 0});
    Model literals_only({}, {}, {}, {});
    LogCapture quiet;
    const search_path* first = search_buffer(test_crunch(), &g.graph, match_cost, &cheap.model, 0);
    ASSERT_EQ((Entry{first->steps[0].offset, first->steps[0].length}), (Entry{2, 2}));
    const search_path* second = search_buffer(test_crunch(), &g.graph, match_cost, &literals_only.model, 0);
    EXPECT_EQ(second, first);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ((Entry{first->steps[k].offset, first->steps[k].length}), LITERAL) << k;
    EXPECT_EQ(first->cost, 36.0f);
}

TEST(PathWalk, HandsOutStepsInOrderThenTheEndMarkerThenStartsOver)
{
    Graph g(bytes_of_text("ABAB"));
    Model cheap({0, 0}, {0, 0}, {0, 0}, {0, 0});
    LogCapture quiet;
    path_walk walk;
    path_walk_init(search_buffer(test_crunch(), &g.graph, match_cost, &cheap.model, 0), &walk);
    const Entries expected = {{2, 2}, LITERAL, LITERAL, END, {2, 2}, LITERAL, LITERAL, END, {2, 2}};
    for (const Entry& e : expected) {
        const match* step = path_walk_next(&walk);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ((Entry{step->offset, step->length}), e);
    }

    // The path of empty data is the end marker alone, over and over.
    Graph empty({});
    path_walk_init(search_buffer(test_crunch(), &empty.graph, match_cost, &cheap.model, 0), &walk);
    for (int i = 0; i < 3; ++i) {
        const match* step = path_walk_next(&walk);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ((Entry{step->offset, step->length}), END);
    }

    path_walk_init(nullptr, &walk);
    EXPECT_EQ(path_walk_next(&walk), nullptr);
}

TEST(Search, PathsCoverTheDataAndCostWhatTheirStepsCost)
{
    std::vector<uint8_t> runs;
    for (int k = 0; k < 60; ++k)
        runs.insert(runs.end(), static_cast<size_t>((k * 37) % 90 + 1), static_cast<uint8_t>(k % 4));
    std::vector<uint8_t> two_values = random_bytes(3000, 8);
    for (uint8_t& b : two_values)
        b &= 1;
    std::vector<uint8_t> words;
    for (int k = 0; k < 150; ++k)
        for (const char* w = k % 3 ? "part file " : "floppy disk "; *w; ++w)
            words.push_back(static_cast<uint8_t>(*w + (k % 13 == 0)));
    std::vector<uint8_t> mixed = random_bytes(1500, 4);
    mixed.insert(mixed.end(), 2000, 0);
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 1200);
    struct Input {
        const char* what;
        std::vector<uint8_t> data;
    };
    const Input inputs[] = {
        {"random", random_bytes(3000, 2)}, {"runs", runs},   {"two values", two_values},
        {"words", words},                 {"mixed", mixed}, {"one run", std::vector<uint8_t>(1000, 9)},
    };
    std::vector<int> all_lengths(16);
    for (int k = 0; k < 16; ++k)
        all_lengths[static_cast<size_t>(k)] = k;
    const Model models[] = {
        Model(all_lengths, {1, 2, 3, 4}, {2, 4, 6, 8}, {4, 6, 8, 10, 12}),
        Model({0, 0, 1}, {0}, {3}, {12}),  // lengths up to 4; few offsets
        Model({1, 3, 5, 7, 9, 11, 13, 15}, {5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 8, 10, 12}),
        // One offset class and wide length classes: ties everywhere.
        Model({0, 4, 8, 15}, {5}, {12}, {12}),
    };
    for (const Input& input : inputs) {
        Graph g(input.data);
        const int32_t n = static_cast<int32_t>(input.data.size());
        for (size_t mi = 0; mi < sizeof models / sizeof models[0]; ++mi) {
            for (int literal_runs : {0, 1}) {
                const std::string what =
                    std::string(input.what) + ", model " + std::to_string(mi) + ", runs " + std::to_string(literal_runs);
                path_node* path = search_with(&g.graph, models[mi], literal_runs);
                expect_consistent_path(path, n, match_cost, &models[mi].model, what);
                float literal_path = 0.0f;
                for (int32_t k = 0; k < n; ++k)
                    literal_path = literal_path + 9.0f;
                EXPECT_LE(path->cost, literal_path) << what;
                for (const path_node* node = path; path_node_link(node) != nullptr; node = path_node_link(node)) {
                    const path_step& step = node->step;
                    const int32_t position = static_cast<int32_t>(node - path);
                    if (step.offset == 0) {
                        if (!literal_runs) {
                            ASSERT_EQ(step.length, 1) << what << " at " << position;
                        }
                        continue;
                    }
                    // Every copy is true to the data.
                    ASSERT_LE(position + step.length + step.offset, n) << what;
                    for (int32_t k = position; k < position + step.length; ++k)
                        ASSERT_EQ(input.data[static_cast<size_t>(k)], input.data[static_cast<size_t>(k + step.offset)])
                            << what << " at " << position;
                }
            }
        }
    }
}

}  // namespace
