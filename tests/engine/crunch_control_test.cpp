// What the front ends rely on while a crunch runs: its progress reports, a
// stop at a safe point that leaves nothing behind, and crunches on several
// threads at once.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "crunch.h"
#include "test_support.h"

namespace {

struct Report {
    std::string phase;
    int64_t done;
    int64_t total;
};

// Records every report and sets the stop flag at the first report of
// `stop_phase` whose `done` is at least `stop_done`.
struct Watcher {
    std::vector<Report> reports;
    std::string stop_phase;
    int64_t stop_done = 0;
    std::atomic<bool> stop{false};
};

void watch(void* context, const char* phase, int64_t done, int64_t total)
{
    Watcher* watcher = static_cast<Watcher*>(context);
    if (watcher->reports.capacity() > watcher->reports.size())
        watcher->reports.push_back({phase, done, total});
    if (phase == watcher->stop_phase && done >= watcher->stop_done)
        watcher->stop.store(true);
}

crunch_settings watched_settings(Watcher* watcher)
{
    crunch_settings settings = crunch_settings_default();
    settings.stop = &watcher->stop;
    settings.progress = watch;
    settings.progress_context = watcher;
    return settings;
}

// Bytes the heap has handed out and not had back. The allocator keeps a few
// freed blocks per thread in a cache that counts as in use, so a comparison
// allows a few KiB: the stores of a crunch of this size are megabytes.
enum { HEAP_CACHE_SLACK = 16384 };

size_t heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::vector<uint8_t> crunched(const std::vector<uint8_t>& data, const crunch_settings& settings)
{
    byte_buffer input = buffer_of(data);
    byte_buffer output;
    byte_buffer_init(&output);
    EXPECT_EQ(crunch_reversed(&input, &output, &settings), CRUNCH_DONE);
    std::vector<uint8_t> stream = bytes_of(output);
    byte_buffer_release(&input);
    byte_buffer_release(&output);
    return stream;
}

TEST(CrunchProgress, EveryPhaseRisesFromZeroToItsTotalInAFewHundredReports)
{
    const std::vector<uint8_t> data = near_copies(200000, 3);
    Watcher watcher;
    watcher.reports.reserve(100000);
    const crunch_settings settings = watched_settings(&watcher);
    crunched(data, settings);

    std::vector<std::string> phases;
    for (size_t i = 0; i < watcher.reports.size(); ++i) {
        const Report& r = watcher.reports[i];
        if (phases.empty() || phases.back() != r.phase) {
            phases.push_back(r.phase);
            EXPECT_EQ(r.done, 0) << r.phase;
        } else {
            EXPECT_GT(r.done, watcher.reports[i - 1].done) << r.phase;
        }
        EXPECT_EQ(r.total, static_cast<int64_t>(data.size())) << r.phase;
        EXPECT_LE(r.done, r.total) << r.phase;
        const bool last_of_phase = i + 1 == watcher.reports.size() || watcher.reports[i + 1].phase != r.phase;
        if (last_of_phase) {
            EXPECT_EQ(r.done, r.total) << r.phase;
        }
    }
    ASSERT_GE(phases.size(), 4u);
    EXPECT_EQ(phases.front(), "Instrumenting file");
    for (size_t k = 1; k + 1 < phases.size(); ++k)
        EXPECT_EQ(phases[k], "Pass " + std::to_string(k));
    EXPECT_EQ(phases.back(), "Generating output file");
    for (const std::string& phase : phases) {
        size_t count = 0;
        for (const Report& r : watcher.reports)
            count += r.phase == phase;
        EXPECT_LE(count, 300u) << phase;
    }
}

// A stop in each phase: CRUNCH_STOPPED, the input as it was, the output
// with only what it held before, no further log line, and the heap as it
// was before the call.
TEST(CrunchStop, InEveryPhaseLeavesInputOutputAndHeapAsTheyWere)
{
    const std::vector<uint8_t> data = near_copies(200000, 5);
    const std::vector<uint8_t> earlier = {1, 2, 3};
    const struct {
        const char* phase;
        int64_t done;
        const char* never_logged;
    } cases[] = {
        {"Instrumenting file", 0, "Instrumenting file, done."},
        {"Instrumenting file", 100000, "Instrumenting file, done."},
        {"Pass 1", 50000, "  size "},
        {"Pass 2", 150000, "Calculating encoding, done."},
        {"Generating output file", 100000, "Length of crunched data"},
    };
    // A crunch first, so that the allocator's arenas for the list build's
    // threads, kept for the process, exist before the heap is measured.
    crunched(data, crunch_settings_default());
    for (const auto& c : cases) {
        Watcher watcher;
        watcher.stop_phase = c.phase;
        watcher.stop_done = c.done;
        const crunch_settings settings = watched_settings(&watcher);
        byte_buffer input = buffer_of(data);
        byte_buffer output = buffer_of(earlier);
        std::string log;
        size_t leaked = 0;
        crunch_result result;
        {
            LogCapture capture;
            capture.Reserve(1 << 20);
            const size_t before = heap_in_use();
            result = crunch_reversed(&input, &output, &settings);
            const size_t after = heap_in_use();
            leaked = after > before ? after - before : 0;
            log = capture.Text();
        }
        EXPECT_EQ(result, CRUNCH_STOPPED) << c.phase;
        EXPECT_LE(leaked, static_cast<size_t>(HEAP_CACHE_SLACK)) << c.phase;
        EXPECT_EQ(bytes_of(input), data) << c.phase;
        EXPECT_EQ(bytes_of(output), earlier) << c.phase;
        EXPECT_EQ(log.find(c.never_logged), std::string::npos) << c.phase << ":\n" << log;
        byte_buffer_release(&input);
        byte_buffer_release(&output);
    }
}

TEST(CrunchThreads, TwoCrunchesAtOnceGiveTheBytesOfOneAtATime)
{
    const std::vector<uint8_t> first = near_copies(150000, 11);
    const std::vector<uint8_t> second = runs_and_noise();
    crunch_settings wide = crunch_settings_default();
    wide.offset_limit = 65535;
    wide.literal_runs = 1;
    const crunch_settings narrow = crunch_settings_default();
    const std::vector<uint8_t> first_alone = crunched(first, narrow);
    const std::vector<uint8_t> second_alone = crunched(second, wide);

    std::vector<uint8_t> first_together;
    std::vector<uint8_t> second_together;
    std::thread a([&] { first_together = crunched(first, narrow); });
    std::thread b([&] { second_together = crunched(second, wide); });
    a.join();
    b.join();
    EXPECT_EQ(first_together, first_alone);
    EXPECT_EQ(second_together, second_alone);
}

}  // namespace
