/*
 * Crunches each corpus file with the default settings, decrunches the stream and expects the
 * original bytes back. The buffers are set up and released per file, so one file's result cannot
 * leak into the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crunch.h"
#include "decrunch.h"
#include "test_support.h"

namespace {

TEST(CorpusRoundTrip, EveryFileComesBackWithTheDefaultSettings)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    const crunch_settings settings = crunch_settings_default();
    int crunched = 0;
    for (const std::string& name : corpus_files()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = read_file(corpus_dir() + "/" + name);
        byte_buffer input = buffer_of(data);
        byte_buffer stream;
        byte_buffer_init(&stream);
        crunch_reversed(&input, &stream, &settings);
        byte_buffer decoded;
        byte_buffer_init(&decoded);
        // The limit is 16,777,216 bytes of output; a larger corpus file would fail here with
        // DECRUNCH_TOO_LONG.
        EXPECT_EQ(decrunch(stream.data, stream.length, 1 << 24, &decoded), DECRUNCH_OK);
        EXPECT_TRUE(bytes_of(decoded) == data);
        byte_buffer_release(&decoded);
        byte_buffer_release(&stream);
        byte_buffer_release(&input);
        crunched += 1;
    }
    // Without this, an empty file list would pass unchecked.
    EXPECT_GT(crunched, 0);
}

}  // namespace
