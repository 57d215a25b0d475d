// Every corpus file must crunch to the streams recorded in the fixtures, and
// back: the larger layer of the golden checks, beside the small one in
// tests/engine/golden_streams_test.cpp that runs with or without the corpus.
#include <gtest/gtest.h>

#include "recorded_streams.h"
#include "test_support.h"

namespace {

TEST(CorpusStreams, EveryCorpusFileCrunchesToItsRecordedStream)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    expect_recorded_streams(std::string(TARNVOLDE_FIXTURE_DIR) + "/corpus_streams.txt", corpus_dir(),
                            crunch_settings_default());
}

TEST(CorpusStreams, EveryCorpusFileCrunchesToItsRecordedWideStream)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    expect_recorded_streams(std::string(TARNVOLDE_FIXTURE_DIR) + "/corpus_streams_wide.txt",
                            corpus_dir(), wide_settings());
}

}  // namespace
