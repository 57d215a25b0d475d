// Every corpus file must crunch to the streams recorded in the fixtures: a
// faster cruncher may not change a single bit. The default table was made
// with the straightforward search and list build; the wide table with the
// optimiser as it was before its shortcuts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crunch.h"
#include "test_support.h"

namespace {

uint64_t fnv1a(const uint8_t* bytes, int32_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int32_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Checks every row of one fixture table, crunching with `settings`.
void expect_recorded_streams(const char* table_name, const crunch_settings& settings)
{
    std::ifstream table(std::string(TARNVOLDE_FIXTURE_DIR) + "/" + table_name);
    ASSERT_TRUE(table.good());
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        int32_t length = 0;
        std::string hash_text;
        fields >> name >> length >> hash_text;
        byte_buffer input = buffer_of(read_file(corpus_dir() + "/" + name));
        byte_buffer output;
        byte_buffer_init(&output);
        {
            LogCapture quiet;
            crunch_reversed(&input, &output, &settings);
        }
        char got_hash[17];
        snprintf(got_hash, sizeof got_hash, "%016llx",
                 static_cast<unsigned long long>(fnv1a(output.data, output.length)));
        EXPECT_EQ(length, output.length) << name;
        EXPECT_EQ(hash_text, got_hash) << name;
        byte_buffer_release(&input);
        byte_buffer_release(&output);
        checked += 1;
    }
    EXPECT_GT(checked, 0);
}

TEST(CorpusStreams, EveryCorpusFileCrunchesToItsRecordedStream)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    expect_recorded_streams("corpus_streams.txt", crunch_settings_default());
}

TEST(CorpusStreams, EveryCorpusFileCrunchesToItsRecordedWideStream)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    crunch_settings wide = crunch_settings_default();
    wide.offset_limit = 65535;
    wide.literal_runs = 1;
    expect_recorded_streams("corpus_streams_wide.txt", wide);
}

}  // namespace
