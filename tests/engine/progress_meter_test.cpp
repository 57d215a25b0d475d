// The 64-cell text progress bar.
#include <gtest/gtest.h>

#include <string>

#include "progress_meter.h"
#include "test_support.h"

namespace {

const std::string FRAME = "  " + std::string(64, ' ') + "]\r [";

// Steps a meter from `start` down to `end` one count at a time.
std::string bar_text(const char* label, int32_t start, int32_t end, int32_t first_step)
{
    LogCapture log;
    progress_meter meter;
    progress_meter_start(&meter, label, start, end);
    for (int32_t value = first_step; value >= end; --value)
        progress_meter_step(&meter, value);
    return log.Text();
}

TEST(ProgressMeter, DrawsTheFrameThenTheLabelOverSixtyFourCells)
{
    // The graph build counts n - 1 down to 0, the search n + 1 down to 0
    // but steps only from n - 1.
    const int32_t n = 500;
    EXPECT_EQ(bar_text("building.directed.acyclic.graph.", n - 1, 0, n - 1),
              FRAME + "building.directed.acyclic.graph.building.directed.acyclic.graph.");
    EXPECT_EQ(bar_text("finding.cheapest.path.", n + 1, 0, n - 1),
              FRAME + "finding.cheapest.path.finding.cheapest.path.finding.cheapest.pat");
    // Short counts draw many cells per step, and still exactly 64.
    EXPECT_EQ(bar_text("finding.cheapest.path.", 3, 0, 1),
              FRAME + "finding.cheapest.path.finding.cheapest.path.finding.cheapest.pat");
    std::string ab;
    for (int i = 0; i < 32; ++i)
        ab += "ab";
    EXPECT_EQ(bar_text("ab", 1, 0, 1), FRAME + ab);
}

TEST(ProgressMeter, DrawsNothingWithoutAStepOrWhenStartEqualsEnd)
{
    EXPECT_EQ(bar_text("label", 100, 0, -1), "");    // no step at all
    EXPECT_EQ(bar_text("label", 0, 0, 0), "");       // a one-byte graph build
    EXPECT_EQ(bar_text("label", 7, 7, 7), "");
    EXPECT_EQ(bar_text("label", 7, 7, 700), "");    // whatever the steps
}

TEST(ProgressMeter, CellsAppearWhenTheirShareOfTheCountIsReached)
{
    LogCapture log;
    progress_meter meter;
    progress_meter_start(&meter, "0123456789", 1000, 0);
    std::string expected;
    int32_t cells = -1;  // -1: frame not yet drawn
    for (int32_t value = 1000; value >= 0; --value) {
        progress_meter_step(&meter, value);
        // Cell i is due once 64 * (1000 - value) / 1000 + 0.5 reaches i + 1.
        const int32_t due = (64 * (1000 - value) + 500) / 1000;
        if (cells == -1) {
            expected += FRAME;
            cells = 0;
        }
        for (; cells < due; ++cells)
            expected += static_cast<char>('0' + cells % 10);
        ASSERT_EQ(log.Text(), expected) << "at " << value;
    }
    EXPECT_EQ(cells, 64);
}

TEST(ProgressMeter, ARisingCountTakesNothingBack)
{
    LogCapture log;
    progress_meter meter;
    progress_meter_start(&meter, "xyz", 64, 0);
    progress_meter_step(&meter, 60);
    const std::string after_60 = log.Text();
    EXPECT_EQ(after_60, FRAME + "xyzx");
    progress_meter_step(&meter, 64);
    progress_meter_step(&meter, 62);
    progress_meter_step(&meter, 60);
    EXPECT_EQ(log.Text(), after_60);
    progress_meter_step(&meter, 59);
    EXPECT_EQ(log.Text(), after_60 + "y");
}

}  // namespace
