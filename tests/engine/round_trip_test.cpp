/*
 * Crunches byte patterns with crunch_reversed, feeds the stream to decrunch and requires the
 * original bytes back. RoundTrip does this for each pairing of a sample with a setting, giving 8 *
 * 5 = 40 tests. A separate test bounds the stream size when incompressible data is stored as
 * literal runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "crunch.h"
#include "decrunch.h"
#include "test_support.h"

namespace {

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> text_bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> long_runs()
{
    std::vector<uint8_t> data(300, 0x00);
    data.push_back('x');
    data.insert(data.end(), 1000, 0xFF);
    data.insert(data.end(), {1, 2, 3});
    data.insert(data.end(), 17, 0xEA);
    return data;
}

std::vector<uint8_t> period_two()
{
    std::vector<uint8_t> data;
    // Neighbouring bytes always differ, so 2 is the shortest offset that can copy anything; under
    // the offset_1 setting this sample has no usable match.
    for (int i = 0; i < 3000; ++i)
        data.push_back(i % 2 ? 0x55 : 0xAA);
    return data;
}

std::vector<uint8_t> text_with_far_repeats()
{
    std::string text;
    // The numbers run 0, 919, 838 and so on without repeating within 40 lines, so matches between
    // lines are broken at each number.
    for (int i = 0; i < 40; ++i)
        text += "Line " + std::to_string(i * 7919 % 1000) + ": the quick brown fox jumps over the lazy dog.\n";
    std::vector<uint8_t> data = text_bytes(text);
    const std::vector<uint8_t> noise = random_bytes(5000, 3);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), data.begin(), data.begin() + 400);  // about 7 KB back
    return data;
}

// The 70000-byte run is longer than 65535, the most a 16-bit length can hold, so no single step of
// that size can cover it.
const Sample SAMPLES[] = {
    {"empty", {}},
    {"one_byte", {0x42}},
    {"ababab", text_bytes("ABABAB")},
    {"text", text_with_far_repeats()},
    {"random", random_bytes(4000, 21)},
    {"long_runs", long_runs()},
    {"run_over_64k", std::vector<uint8_t>(70000, 0x00)},
    {"period_two", period_two()},
};

struct Setting {
    const char* name;
    int32_t offset_limit;
    int32_t literal_runs;
};

const Setting SETTINGS[] = {
    {"default", 4096, 0}, {"literal_runs", 4096, 1}, {"offset_1", 1, 0},
    {"offset_300_runs", 300, 1}, {"offset_65535", 65535, 0},
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<Sample, Setting>> {};

TEST_P(RoundTrip, DecrunchGivesBackTheData)
{
    const auto& [sample, setting] = GetParam();
    crunch_settings settings = crunch_settings_default();
    settings.offset_limit = setting.offset_limit;
    settings.literal_runs = setting.literal_runs;
    byte_buffer input = buffer_of(sample.data);
    byte_buffer stream;
    byte_buffer_init(&stream);
    crunch_reversed(&input, &stream, &settings);
    // Must be an ASSERT: the next two checks index back from the end of the stream.
    ASSERT_GE(stream.length, 29);
    EXPECT_EQ(stream.data[stream.length - 2], 0x00);
    EXPECT_EQ(stream.data[stream.length - 1], 0x80);

    byte_buffer decoded;
    byte_buffer_init(&decoded);
    const decrunch_status status = decrunch(stream.data, stream.length, 1 << 24, &decoded);
    EXPECT_EQ(status, DECRUNCH_OK) << decrunch_status_text(status);
    // Compared inside EXPECT_TRUE so that a failure prints the two lengths instead of dumping up
    // to 70000 bytes.
    EXPECT_TRUE(bytes_of(decoded) == sample.data) << "decoded " << decoded.length << " of "
                                                  << sample.data.size() << " bytes";
    byte_buffer_release(&decoded);
    byte_buffer_release(&stream);
    byte_buffer_release(&input);
}

INSTANTIATE_TEST_SUITE_P(
    SamplesAndSettings, RoundTrip, ::testing::Combine(::testing::ValuesIn(SAMPLES), ::testing::ValuesIn(SETTINGS)),
    [](const ::testing::TestParamInfo<std::tuple<Sample, Setting>>& test) {
        // Test names must be unique and hold only letters, digits and underscores, which limits
        // the name fields; one result is text_offset_1.
        return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
    });

// Incompressible data in literal runs costs its bytes, the table and end
// marker, and 35 bits per run of at most 65535 bytes.
TEST(LiteralRuns, KeepIncompressibleDataNearItsSize)
{
    const std::vector<uint8_t> data = random_bytes(70000, 8);
    crunch_settings settings = crunch_settings_default();
    settings.literal_runs = 1;
    byte_buffer input = buffer_of(data);
    byte_buffer stream;
    byte_buffer_init(&stream);
    crunch_reversed(&input, &stream, &settings);
    // 70000 bytes need two runs, as one holds at most 65535: 70 bits round up to 9 bytes, so the
    // limit is 70038.
    EXPECT_LE(stream.length, 70000 + 29 + (2 * 35 + 7) / 8);
    byte_buffer_release(&stream);
    byte_buffer_release(&input);
}

}  // namespace
