/*
 * Crunches each quick corpus file with the default settings, decrunches the result and compares it
 * with the file's bytes. Every file gets its own three buffers, released before the next one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crunch.h"
#include "decrunch.h"
#include "test_support.h"

namespace {

// Files whose crunch takes more than a few seconds; the benchmark covers them.
const std::set<std::string> SLOW_FILES = {
    "elf_x86_64_bash_slice.bin",
    "syn_disk_1mb.bin",
    "syn_dither_aa55.bin",
    "syn_mix_longruns.bin",
};

TEST(CorpusRoundTrip, EveryQuickFileComesBackWithTheDefaultSettings)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    const crunch_settings settings = crunch_settings_default();
    int crunched = 0;
    for (const std::string& name : corpus_files()) {
        if (SLOW_FILES.count(name) != 0)
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = read_file(corpus_dir() + "/" + name);
        byte_buffer input = buffer_of(data);
        byte_buffer stream;
        byte_buffer_init(&stream);
        crunch_reversed(&input, &stream, &settings);
        byte_buffer decoded;
        byte_buffer_init(&decoded);
        // These checks do not end the test, so the releases below still run after a failure.
        EXPECT_EQ(decrunch(stream.data, stream.length, 1 << 24, &decoded), DECRUNCH_OK);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both vectors.
        EXPECT_TRUE(bytes_of(decoded) == data);
        byte_buffer_release(&decoded);
        byte_buffer_release(&stream);
        byte_buffer_release(&input);
        crunched += 1;
    }
    // Without this, a corpus with no files, or only slow ones, would pass unchecked.
    EXPECT_GT(crunched, 0);
}

}  // namespace
