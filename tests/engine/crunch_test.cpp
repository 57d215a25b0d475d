#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "crunch_scope.h"
#include "crunch.h"
#include "crunch_internal.h"
#include "decrunch.h"
#include "first_encoding.h"
#include "optimal/optimize.h"
#include "stream_writer.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> text_bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// `count` words drawn from the first `kinds` of five by the seeded generator.
std::vector<uint8_t> word_salad(uint64_t seed, size_t count, int kinds)
{
    static const char* const WORDS[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon "};
    std::string text;
    for (uint8_t pick : random_bytes(count, seed))
        text += WORDS[pick % kinds];
    return text_bytes(text);
}

struct Crunched {
    std::vector<uint8_t> stream;
    std::string log;
};

Crunched crunch(const std::vector<uint8_t>& data, const crunch_settings& settings, bool reversed)
{
    LogCapture log;
    byte_buffer input = buffer_of(data);
    byte_buffer output;
    byte_buffer_init(&output);
    (reversed ? crunch_reversed : crunch_forward)(&input, &output, &settings);
    Crunched result = {bytes_of(output), log.Text()};
    byte_buffer_release(&input);
    byte_buffer_release(&output);
    return result;
}

// The sizes reported by the size lines, in order.
std::vector<double> reported_sizes(const std::string& log)
{
    std::vector<double> sizes;
    for (size_t at = log.find("  size "); at != std::string::npos; at = log.find("  size ", at + 1))
        sizes.push_back(strtod(log.c_str() + at + 7, nullptr));
    return sizes;
}

// Exactly `passes` passes by hand from the lower pieces, no stop rule: the
// forward stream of the last search, written with the encoding it used.
struct HandPasses {
    std::vector<uint8_t> written;
    std::vector<double> sizes;
    std::string encoding_text;
};

HandPasses hand_passes(const std::vector<uint8_t>& data, const crunch_settings& settings, int passes)
{
    byte_buffer input = buffer_of(data);
    match_graph graph;
    match_graph_build(test_crunch(), &graph, &input, settings.offset_limit);
    encoding model;
    first_encoding_build(test_crunch(), &graph, &model);
    HandPasses result;
    const search_path* path = nullptr;
    for (int pass = 1;; ++pass) {
        path = search_buffer(test_crunch(), &graph, match_cost, &model, settings.literal_runs);
        result.sizes.push_back(path->cost);
        if (pass == passes)
            break;
        encoding_free_tables(&model);
        encoding_init(&model);
        path_walk steps;
        path_walk_init(path, &steps);
        encoding_build(test_crunch(), &model, path_walk_next, &steps);
    }
    result.encoding_text = encoding_to_text(&model, &test_crunch()->text);
    byte_buffer output;
    byte_buffer_init(&output);
    write_crunched_stream(test_crunch(), &graph, path, &model, match_cost, &output);
    result.written = bytes_of(output);
    byte_buffer_release(&output);
    encoding_free_tables(&model);
    match_graph_free(&graph);
    byte_buffer_release(&input);
    return result;
}

struct PassCase {
    const char* name;
    std::vector<uint8_t> data;
    int32_t pass_limit;
    int passes;  // how many searches run
};

class OptimizationPasses : public ::testing::TestWithParam<PassCase> {};

// The passes stop at the pass limit or after the first search that does not
// shrink the size, and the last search's path is written with its encoding.
TEST_P(OptimizationPasses, RunUntilTheSizeStopsShrinkingAndWriteTheLastSearch)
{
    const PassCase& c = GetParam();
    crunch_settings settings = crunch_settings_default();
    settings.pass_limit = c.pass_limit;
    const Crunched crunched = crunch(c.data, settings, false);
    const HandPasses expected = hand_passes(c.data, settings, c.passes);

    EXPECT_EQ(reported_sizes(crunched.log), expected.sizes);
    for (int pass = 1; pass <= c.passes + 1; ++pass) {
        const std::string header = " pass " + std::to_string(pass) + ": optimizing ..\n";
        EXPECT_EQ(crunched.log.find(header) != std::string::npos, pass <= c.passes) << header;
    }
    EXPECT_NE(crunched.log.find(" Encoding: " + expected.encoding_text + "\n"), std::string::npos);
    EXPECT_EQ(crunched.stream, expected.written);
    if (c.passes > 1) {
        EXPECT_NE(expected.written, hand_passes(c.data, settings, c.passes - 1).written)
            << "the case does not tell the last search from the one before";
    }

    // The stop rule as the sizes show it: strictly shrinking, then (unless
    // the limit came first) one that is not below the one before.
    for (int i = 1; i + 1 < c.passes; ++i) {
        EXPECT_LT(expected.sizes[i], expected.sizes[i - 1]) << "pass " << i + 1;
    }
    if (c.passes < c.pass_limit) {
        EXPECT_GE(expected.sizes[c.passes - 1], expected.sizes[c.passes - 2]);
    }
}

// The first salad's pass 2 reports the same size as pass 1 with another
// encoding; the second shrinks twice before a pass does not gain.
const std::vector<uint8_t> EQUAL_PASSES = word_salad(32, 8, 5);
const std::vector<uint8_t> SHRINKING_PASSES = word_salad(21, 30, 2);

INSTANTIATE_TEST_SUITE_P(
    Inputs, OptimizationPasses,
    ::testing::Values(PassCase{"equal_sizes_stop_after_pass_2", EQUAL_PASSES, 65535, 2},
                      PassCase{"pass_limit_1_cuts_an_equal_pass", EQUAL_PASSES, 1, 1},
                      PassCase{"pass_limit_1", SHRINKING_PASSES, 1, 1},
                      PassCase{"pass_limit_3_cuts_a_shrinking_pass", SHRINKING_PASSES, 3, 3},
                      PassCase{"shrinking_passes", SHRINKING_PASSES, 65535, 4}),
    [](const ::testing::TestParamInfo<PassCase>& test) { return std::string(test.param.name); });

// The size line shows the bits with one decimal and the bytes they fill.
TEST(SizeLine, ShowsBitsAndWholeBytes)
{
    const struct {
        std::vector<uint8_t> data;
        const char* line;
    } cases[] = {
        {{}, "  size 0.0 bits ~0 bytes\n"},
        {{'x'}, "  size 9.0 bits ~2 bytes\n"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "  size 72.0 bits ~9 bytes\n"},
    };
    for (const auto& c : cases) {
        const Crunched crunched = crunch(c.data, crunch_settings_default(), true);
        EXPECT_NE(crunched.log.find(c.line), std::string::npos) << c.line << " in\n" << crunched.log;
    }
}

TEST(CrunchReversed, RestoresTheInputAndAppendsBehindEarlierOutput)
{
    const std::vector<uint8_t> data = text_bytes("Reversed for the crunch, restored afterwards: abcabcabcabc.");
    const std::vector<uint8_t> earlier = {0xDE, 0xAD, 0xBE};
    const crunch_settings settings = crunch_settings_default();
    const std::vector<uint8_t> alone = crunch(data, settings, true).stream;

    byte_buffer input = buffer_of(data);
    byte_buffer output = buffer_of(earlier);
    crunch_reversed(&input, &output, &settings);
    EXPECT_EQ(bytes_of(input), data);
    std::vector<uint8_t> expected = earlier;
    expected.insert(expected.end(), alone.begin(), alone.end());
    EXPECT_EQ(bytes_of(output), expected);

    byte_buffer decoded;
    byte_buffer_init(&decoded);
    EXPECT_EQ(decrunch(output.data + earlier.size(), output.length - static_cast<int32_t>(earlier.size()),
                       1 << 20, &decoded),
              DECRUNCH_OK);
    EXPECT_EQ(bytes_of(decoded), data);
    byte_buffer_release(&decoded);
    byte_buffer_release(&input);
    byte_buffer_release(&output);
}

TEST(ReverseBytes, SwapsFromTheOutsideIn)
{
    const struct {
        std::string before;
        int32_t count;
        std::string after;
    } cases[] = {
        {"abc", 0, "abc"}, {"abc", 1, "abc"}, {"abc", 2, "bac"}, {"abcde", 5, "edcba"}, {"abcdef", 6, "fedcba"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.before;
        reverse_bytes(reinterpret_cast<uint8_t*>(bytes.data()), c.count);
        EXPECT_EQ(bytes, c.after) << c.before << " " << c.count;
    }
}

// The whole log of a small crunch, progress bars and carriage returns included.
TEST(CrunchLog, MatchesTheRecordedLogOfAbabab)
{
    const std::string path = std::string(TARNVOLDE_FIXTURE_DIR) + "/crunch_abab.log";
    const std::vector<uint8_t> expected = read_file(path);
    ASSERT_FALSE(expected.empty()) << "missing " << path;
    const Crunched crunched = crunch(text_bytes("ABABAB"), crunch_settings_default(), true);
    EXPECT_EQ(crunched.log, std::string(expected.begin(), expected.end()));
}

}  // namespace
