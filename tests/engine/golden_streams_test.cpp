// The small golden inputs in tests/fixtures/inputs (a program, a text, a
// graphics block, random bytes, runs, broken runs and fills, near-copies)
// must crunch to their recorded streams and back. They run in every test run, with or without the corpus.
#include <gtest/gtest.h>

#include <string>

#include "recorded_streams.h"

namespace {

const std::string FIXTURES = TARNVOLDE_FIXTURE_DIR;

TEST(GoldenStreams, EveryInputCrunchesToItsRecordedStream)
{
    expect_recorded_streams(FIXTURES + "/golden_streams.txt", FIXTURES + "/inputs",
                            crunch_settings_default());
}

TEST(GoldenStreams, EveryInputCrunchesToItsRecordedWideStream)
{
    expect_recorded_streams(FIXTURES + "/golden_streams_wide.txt", FIXTURES + "/inputs",
                            wide_settings());
}

}  // namespace
