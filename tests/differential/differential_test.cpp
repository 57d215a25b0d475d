// The production search and list build against their straightforward
// oracles: the same list at every position, the same node at every position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crunch_scope.h"
#include "match_graph_oracle.h"
#include "search.h"
#include "search_oracle.h"
#include "test_support.h"

namespace {

// Data shapes that stress the build and the search: small alphabets, runs
// (also longer than 65536), short periods, repeats with noise.
std::vector<uint8_t> shaped_data(random_source& rng, int shape, size_t size)
{
    std::vector<uint8_t> data(size);
    switch (shape % 6) {
    case 0:  // small alphabet noise
        // The bound is drawn anew for each byte, from 2 to 4, so the letters run from a to d, with
        // a and b the likeliest and d the rarest.
        for (uint8_t& b : data)
            b = static_cast<uint8_t>('a' + rng.below(2 + rng.below(3)));
        break;
    case 1:  // runs of random lengths
        for (size_t i = 0; i < size;) {
            const uint8_t value = static_cast<uint8_t>(rng.below(3));
            // The test on i cuts the last run at the end of the data. With only three values,
            // neighbouring runs often draw the same one and join, so a run can be longer than 40
            // bytes.
            for (size_t run = 1 + rng.below(40); run > 0 && i < size; --run)
                data[i++] = value;
        }
        break;
    case 2: {  // a short period with a few changed bytes
        const size_t period = 1 + rng.below(7);
        // Period 3 gives AA 56 57 AA 56 57 and so on; period 1 gives 0xAA throughout.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(i % period == 0 ? 0xAA : 0x55 + i % period);
        for (int k = rng.below(4); k > 0; --k)
            data[rng.below(static_cast<uint32_t>(size))] ^= 1;
        break;
    }
    case 3:  // repeated words
        // The text has 23 characters, so the index stays inside it. The factor 1 or 2 is drawn per
        // byte, which mixes the text with a reading of every second character and breaks up long
        // repeats.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>("the cat sat on the mat "[(i * (1 + rng.below(2))) % 23]);
        break;
    case 4:  // full-byte noise
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(rng.next());
        break;
    default:  // runs alternating with noise
        for (size_t i = 0; i < size; ++i)
            data[i] = (i / 9) % 2 == 0 ? 0 : static_cast<uint8_t>(rng.below(4));
        break;
    }
    return data;
}

// Draws 0 to max_classes widths, each from 0 to max_width. max_classes must not exceed 16, the
// size of the array. A draw of 0 gives a list without classes, so the searches also meet encodings
// that lack codes.
value_class* random_list(random_source& rng, int max_classes, int selector_mode, int max_width)
{
    const int classes = static_cast<int>(rng.below(static_cast<uint32_t>(max_classes + 1)));
    int widths[16];
    for (int k = 0; k < classes; ++k)
        widths[k] = static_cast<int>(rng.below(static_cast<uint32_t>(max_width + 1)));
    return class_list_from_widths(widths, classes, selector_mode);
}

// Sets up an encoding that serves only as a cost model, hence the null writer. A list of mode 2
// gets at most 4 classes and a list of mode 4 at most 16, as many as 2 and 4 bits can number. The
// caller releases the lists with encoding_free_tables.
void random_encoding(random_source& rng, encoding* model)
{
    model->writer = nullptr;
    encoding_init(model);
    const int max_width = 1 + static_cast<int>(rng.below(8));
    model->tables->length_list = random_list(rng, 16, -1, max_width);
    model->tables->offset_lists[0] = random_list(rng, 4, 2, max_width);
    model->tables->offset_lists[1] = random_list(rng, 16, 4, max_width);
    model->tables->offset_lists[2] = random_list(rng, 16, 4, max_width);
}

// Renders a list in link order, so two texts are equal only if the matches and their order are. An
// empty list gives an empty text.
std::string list_text(const match_graph* graph, const match* list)
{
    std::string text;
    for (const match* m = list; m != nullptr; m = match_next(graph, m))
        text += "(" + std::to_string(m->offset) + "," + std::to_string(m->length) + ")";
    return text;
}

// Compares the graph's lists with the oracle's, position by position.
void expect_same_lists(match_graph* graph, const std::string& what)
{
    const oracle_chains chains = oracle_chains_build(graph);
    for (int32_t i = 0; i < graph->size; ++i) {
        const std::string expected = list_text(graph, oracle_find_matches(graph, chains, i));
        const std::string got = list_text(graph, match_graph_matches(graph, i));
        ASSERT_EQ(expected, got) << what << ", position " << i;
    }
}

// A node's step, offset sum and cost; the step's length also fixes the node
// it leads to.
struct node_copy {
    uint16_t offset;
    uint16_t length;
    uint32_t offset_sum;
    double cost;
};

std::vector<node_copy> copy_path_nodes(const path_node* nodes, int32_t n)
{
    std::vector<node_copy> copy;
    for (int32_t k = 0; k <= n; ++k) {
        const path_node& node = nodes[k];
        copy.push_back({node.step.offset, node.step.length, node.offset_sum, node.cost});
    }
    return copy;
}

void expect_same_search(const match_graph* graph, const encoding* model, int literal_runs,
                        const std::string& what)
{
    const int32_t n = graph->size;
    const std::vector<node_copy> expected =
        copy_path_nodes(oracle_search_buffer(graph, match_cost, model, literal_runs), n);
    search_buffer(test_crunch(), graph, match_cost, model, literal_runs);
    const std::vector<path_node> nodes = search_buffer_nodes(test_crunch(), n);
    ASSERT_EQ(nodes.size(), static_cast<size_t>(n) + 1) << what << ": the search kept every node's cost";
    const std::vector<node_copy> got = copy_path_nodes(nodes.data(), n);
    for (int32_t k = 0; k <= n; ++k) {
        const node_copy& e = expected[static_cast<size_t>(k)];
        const node_copy& g = got[static_cast<size_t>(k)];
        ASSERT_TRUE(e.offset == g.offset && e.length == g.length && e.offset_sum == g.offset_sum &&
                    memcmp(&e.cost, &g.cost, sizeof(double)) == 0)
            << what << ", literal runs " << literal_runs << ", node " << k << ": expected step ("
            << e.offset << "," << e.length << ") cost " << e.cost << " sum " << e.offset_sum << ", got ("
            << g.offset << "," << g.length << ") cost " << g.cost << " sum " << g.offset_sum;
    }
}

// The nodes of the search without and with literal runs; frees the
// model's tables.
void expect_same_search_and_free(const match_graph* graph, encoding* model, const std::string& what)
{
    LogCapture quiet;
    expect_same_search(graph, model, 0, what);
    expect_same_search(graph, model, 1, what);
    encoding_free_tables(model);
}

// The lists of the graph over `data` and the nodes of the search on it, in
// both literal-run modes, against the oracles': once with a random encoding
// and once with one where long lengths are codable, so that the long pieces
// matter.
void expect_same_lists_and_nodes(const std::vector<uint8_t>& data, int32_t offset_limit, random_source* rng,
                                 const std::string& what)
{
    byte_buffer input = buffer_of(data);
    match_graph graph;
    {
        LogCapture quiet;
        match_graph_build(test_crunch(), &graph, &input, offset_limit);
    }
    expect_same_lists(&graph, what);
    for (int trial = 0; trial < 2; ++trial) {
        encoding model;
        random_encoding(*rng, &model);
        if (trial == 1) {
            class_list_free(model.tables->length_list);
            const int widths[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15};
            model.tables->length_list = class_list_from_widths(widths, 16, -1);
        }
        expect_same_search_and_free(&graph, &model, what);
    }
    match_graph_free(&graph);
    byte_buffer_release(&input);
}

TEST(Differential, RandomDataAndEncodingsGiveTheOraclesListsAndNodes)
{
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        random_source rng{seed};
        const int shape = static_cast<int>(rng.below(6));
        const size_t size = rng.below(400);
        const std::vector<uint8_t> data = shaped_data(rng, shape, size);
        const int32_t offset_limit = static_cast<int32_t>(1 + rng.below(300));
        byte_buffer input = buffer_of(data);
        match_graph graph;
        {
            LogCapture quiet;
            match_graph_build(test_crunch(), &graph, &input, offset_limit);
        }
        const std::string what = "seed " + std::to_string(seed) + " (shape " + std::to_string(shape) +
                                 ", " + std::to_string(size) + " bytes, offset limit " +
                                 std::to_string(offset_limit) + ")";
        expect_same_lists(&graph, what);
        for (int trial = 0; trial < 3; ++trial) {
            encoding model;
            random_encoding(rng, &model);
            expect_same_search_and_free(&graph, &model, what);
        }
        match_graph_free(&graph);
        byte_buffer_release(&input);
    }
}

// Long matches and long runs, where the search's long pieces and the build's
// shortcuts carry most of the work.
TEST(Differential, PathologicalShapesGiveTheOraclesNodes)
{
    struct shape {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<shape> shapes;
    for (size_t period : {2, 3, 7}) {
        std::vector<uint8_t> data(6000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(0x41 + i % period);
        shapes.push_back({"period", data});
    }
    shapes.push_back({"run longer than 65536", std::vector<uint8_t>(70000, 0xEA)});
    shapes.push_back({"runs and noise", runs_and_noise()});
    std::vector<uint8_t> text;
    while (text.size() < 6000) {
        const char* line = "It is a truth universally acknowledged, that a single man in possession ";
        text.insert(text.end(), line, line + strlen(line));
        text.push_back(static_cast<uint8_t>('0' + text.size() % 10));
    }
    shapes.push_back({"repeated text", text});

    random_source rng{7};
    for (const shape& s : shapes)
        expect_same_lists_and_nodes(s.data, 4096, &rng, s.name);
}

// The sparse and near-copy fixtures of the golden set (broken runs and
// fills, mutated repeats), with the default window and the wide one.
TEST(Differential, SparseAndNearCopyFixturesGiveTheOraclesNodesInBothWindows)
{
    random_source rng{11};
    for (const char* name : {"broken_run.bin", "broken_fill.bin", "mutated_repeat.bin", "mutated_mix.bin"}) {
        const std::vector<uint8_t> data = read_file(std::string(TARNVOLDE_FIXTURE_DIR) + "/inputs/" + name);
        ASSERT_FALSE(data.empty()) << name;
        for (int32_t offset_limit : {4096, 65535})
            expect_same_lists_and_nodes(data, offset_limit, &rng,
                                        std::string(name) + ", offset limit " + std::to_string(offset_limit));
    }
}

}  // namespace
