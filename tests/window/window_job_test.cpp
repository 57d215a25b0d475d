// Jobs run from the main window: their log and parts, their progress,
// stopping them, closing the window during one, and the job's choices.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/stopwatch.h>

#include "cli_run.h"
#include "job_progress.h"
#include "main_window_fixture.h"
#include "scratch.h"
#include "split_job.h"
#include "test_support.h"
#include "worker_event.h"

namespace {

// Text of the kind a game's data holds: words and now and then a stray byte.
std::vector<uint8_t> words(size_t size, uint64_t seed)
{
    static const char* const WORDS[] = {"load ", "run ", "list ", "poke ", "peek "};
    std::string text;
    for (uint8_t pick : random_bytes(size, seed)) {
        text += WORDS[pick % 5];
        if (text.size() >= size)
            break;
    }
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> contents(const ScratchDir& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : dir.Listing())
        files[name] = read_file(dir.File(name));
    return files;
}

TEST_F(MainWindowTest, AJobShowsItsLogWritesThePartsAndGivesTheControlsBack)
{
    ScratchDir dir;
    // Names beyond ASCII, as the pickers hand them over.
    const std::string input = dir.File("Spiel-\xC3\xA4.prg");
    const std::string base = dir.File("Diskette-\xC3\x9F");
    const std::vector<uint8_t> data = words(3000, 12);
    write_bytes(input, data);
    std::string expected;
    {
        LogCapture log;
        SplitJob job(input, base, 50 << 10, 60 << 10);
        ASSERT_TRUE(job.Execute());
        expected = with_meters_drawn(log.Text());
    }
    ASSERT_EQ(remove((base + ".01").c_str()), 0);

    c.firstSize->SetValue(50);
    c.nextSize->SetValue(60);
    // Twice: every job starts with an empty log.
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE("job " + std::to_string(job + 1));
        StartJob(input, base);
        EXPECT_EQ(Enabled(), Running());
        ASSERT_TRUE(WaitForJobEnd());
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(Enabled(), Idle());
        const std::vector<std::vector<uint8_t>> parts = read_part_files(base);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_TRUE(decrunched(joined_payloads(parts)) == data);
    }
}

TEST_F(MainWindowTest, AFailedJobGivesTheControlsBack)
{
    ScratchDir dir;
    write_bytes(dir.File("game.prg"), random_bytes(500, 13));
    const std::string base = dir.File("no-such-folder/disk");
    StartJob(dir.File("game.prg"), base);
    EXPECT_EQ(Enabled(), Running());
    ASSERT_TRUE(WaitForJobEnd());
    const std::string log = Log();
    // Found before the crunch starts.
    const std::string last = ".xx\nError: Cannot open " + base +
                             ".01 for writing\nReason: No such file or directory\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_EQ(Enabled(), Idle());
    EXPECT_TRUE(c.progressLine->GetLabel().StartsWith("Ended without READY.")) << c.progressLine->GetLabel();
}

// Notes the bar and its line as each of the worker's events arrives, that
// is after the one before has been shown.
class ProgressRecorder : public wxEventFilter
{
public:
    explicit ProgressRecorder(const MainWindowControls& controls) : c(controls)
    {
        wxEvtHandler::AddFilter(this);
    }
    ~ProgressRecorder() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_WORKER_MESSAGE)
            Note();
        return Event_Skip;
    }

    void Note()
    {
        const wxString line = c.progressLine->GetLabel();
        const int value = c.progress->GetValue();
        if (seen.empty() || seen.back().first != line.BeforeFirst(':') || seen.back().second != value)
            seen.emplace_back(line.BeforeFirst(':'), value);
        lines.push_back(line);
    }

    const MainWindowControls& c;
    std::vector<std::pair<wxString, int>> seen;  // each step's name and the bar
    std::vector<wxString> lines;
};

TEST_F(MainWindowTest, TheProgressBarMovesThroughEveryStepAndReachesTheEnd)
{
    ScratchDir dir;
    // Long enough for estimates of the time left.
    write_bytes(dir.File("game.prg"), words(4 << 20, 14));
    // Small parts, so that several are written.
    c.firstSize->SetValue(50);
    c.nextSize->SetValue(50);
    ProgressRecorder recorder(c);
    StartJob(dir.File("game.prg"), dir.File("game"));
    ASSERT_TRUE(WaitForJobEnd());
    recorder.Note();
    ASSERT_NE(Log().find("READY."), std::string::npos) << Log();
    const size_t parts = read_part_files(dir.File("game")).size();
    ASSERT_GT(parts, 2u);

    // Within a step the bar only grows; every step of the job is shown.
    std::vector<wxString> steps;
    for (size_t i = 0; i < recorder.seen.size(); ++i) {
        const auto& [step, value] = recorder.seen[i];
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
        else
            EXPECT_GE(value, recorder.seen[i - 1].second) << step;
    }
    const auto has = [&steps](const wxString& step) {
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    };
    for (const wxString step : {"Instrumenting file", "Pass 1", "Pass 2", "Generating output file"})
        EXPECT_TRUE(has(step)) << step;
    for (size_t part = 1; part <= parts; ++part) {
        const wxString step = wxString::Format("Writing part %zu of %zu", part, parts);
        EXPECT_TRUE(has(step)) << step;
    }
    // The bar moves within the long steps, not only from empty to full.
    size_t between = 0;
    for (const auto& [step, value] : recorder.seen)
        between += value > 0 && value < JobProgress::RANGE;
    EXPECT_GT(between, 10u);
    // The line says how far, how long and how long still.
    bool estimated = false;
    for (const wxString& line : recorder.lines)
        estimated = estimated || (line.Contains(" %, ") && line.Contains(" elapsed") && line.Contains(" left"));
    EXPECT_TRUE(estimated);
    EXPECT_EQ(c.progress->GetValue(), c.progress->GetRange());
    EXPECT_TRUE(c.progressLine->GetLabel().StartsWith("Ready after ")) << c.progressLine->GetLabel();
}

TEST_F(MainWindowTest, StopAtAnyMomentGivesTheControlsBackAndKeepsTheEarlierSet)
{
    ScratchDir dir;
    const std::string input = dir.File("game.prg");
    write_bytes(input, words(4 << 20, 15));
    // The earlier set, cut differently from what the stopped jobs would write.
    c.firstSize->SetValue(100);
    c.nextSize->SetValue(120);
    wxStopWatch whole;
    StartJob(input, dir.File("game"));
    ASSERT_TRUE(WaitForJobEnd());
    const long jobMs = whole.Time();
    ASSERT_NE(Log().find("READY."), std::string::npos);
    const auto earlier = contents(dir);
    ASSERT_GT(earlier.size(), 2u);

    Click(c.preset1541);
    std::mt19937 random(23);
    std::uniform_int_distribution<long> moment(0, jobMs * 9 / 10);
    for (int round = 0; round < 20; ++round) {
        const long stopAt = moment(random);
        SCOPED_TRACE("stopped after " + std::to_string(stopAt) + " ms of " + std::to_string(jobMs));
        wxStopWatch clock;
        Click(c.go);
        RunEventLoopUntil([&] { return clock.Time() >= stopAt || !JobRuns(); }, JOB_SECONDS);
        if (!JobRuns()) {
            // Done before the moment came: the set is the new one. Put the
            // earlier one back for the next round.
            ASSERT_NE(Log().find("READY."), std::string::npos) << Log();
            for (const std::string& name : dir.Listing())
                ASSERT_EQ(remove(dir.File(name).c_str()), 0);
            for (const auto& [name, bytes] : earlier)
                write_bytes(dir.File(name), bytes);
            continue;
        }
        Click(c.stop);
        EXPECT_FALSE(c.stop->IsEnabled());
        wxStopWatch stopping;
        // The job stops within about a second; the bound allows for a
        // loaded machine.
        ASSERT_TRUE(RunEventLoopUntil([&] { return !JobRuns(); }, 5));
        EXPECT_LT(stopping.Time(), 3000);
        EXPECT_TRUE(m_frame->IsShown());
        EXPECT_EQ(Enabled(), Idle());
        const std::string log = Log();
        const bool ready = log.find("READY.") != std::string::npos;
        if (!ready) {
            EXPECT_EQ(log.substr(log.size() - 10), "\nStopped.\n");
            EXPECT_TRUE(c.progressLine->GetLabel().StartsWith("Stopped after ")) << c.progressLine->GetLabel();
            // No part, image or temporary file of the new set; the earlier
            // set as it was.
            EXPECT_TRUE(contents(dir) == earlier) << "files: " << dir.Listing().size();
        }
    }
}

TEST_F(MainWindowTest, ClosingTheWindowDuringAJobAsksFirst)
{
    ScratchDir dir;
    write_bytes(dir.File("game.prg"), words(4 << 20, 16));
    StartJob(dir.File("game.prg"), dir.File("game"));
    ASSERT_TRUE(RunEventLoopUntil([this] { return Log().find("Phase 1") != std::string::npos; }, 60));

    // "No": the window and the job go on.
    for (bool byQuit : {false, true}) {
        DialogAnswerer no(wxID_NO);
        if (byQuit)
            Click(c.quit);
        else
            m_frame->Close();
        EXPECT_EQ(no.questions, std::vector<wxString>{"A job is running. Stop it and quit?"});
    }
    RunEventLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(JobRuns());

    // "Yes": the job stops and the window goes, leaving no file behind.
    {
        DialogAnswerer yes(wxID_YES);
        Click(c.quit);
        EXPECT_EQ(yes.questions.size(), 1u);
    }
    EXPECT_TRUE(RunEventLoopUntil([] { return wxTopLevelWindows.empty(); }, 5));
    m_frame = nullptr;
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"game.prg"});
}

TEST_F(MainWindowTest, AJobThatEndsWhileTheQuestionIsOpenLetsTheWindowClose)
{
    ScratchDir dir;
    write_bytes(dir.File("game.prg"), words(200 << 10, 18));
    StartJob(dir.File("game.prg"), dir.File("game"));
    // The user reads the question until the job has ended, then says "Yes".
    DialogAnswerer yes(wxID_YES, [this] { WaitForJobEnd(); });
    Click(c.quit);
    ASSERT_EQ(yes.questions.size(), 1u);
    EXPECT_TRUE(RunEventLoopUntil([] { return wxTopLevelWindows.empty(); }, 5));
    m_frame = nullptr;
}

TEST_F(MainWindowTest, ClosingTheWindowWithoutAJobAsksNothing)
{
    DialogAnswerer no(wxID_NO);
    Click(c.quit);
    EXPECT_TRUE(no.questions.empty());
    EXPECT_TRUE(RunEventLoopUntil([] { return wxTopLevelWindows.empty(); }, 5));
    m_frame = nullptr;
}

TEST_F(MainWindowTest, DiskImagesAndWideStreamsAreWhatSplitWrites)
{
    const struct {
        int images;  // the choice's item
        bool wide;
        std::vector<std::string> options;
    } cases[] = {
        {1, false, {"--d64"}},
        {2, false, {"--d81"}},
        {0, true, {"--wide"}},
        {1, true, {"--d64", "--wide"}},
    };
    const std::vector<uint8_t> data = words(200 << 10, 17);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.options.back() + (test.options.size() > 1 ? " " + test.options[0] : ""));
        ScratchDir window;
        ScratchDir command;
        write_bytes(window.File("game.prg"), data);
        write_bytes(command.File("game.prg"), data);
        Choose(c.diskImages, test.images);
        Tick(c.wide, test.wide);
        StartJob(window.File("game.prg"), window.File("game.prg"));
        ASSERT_TRUE(WaitForJobEnd());
        std::vector<std::string> args = {"split", "game.prg"};
        args.insert(args.end(), test.options.begin(), test.options.end());
        const CliRun run = run_cli(command.Path(), args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(contents(window) == contents(command)) << Log();
        // The same lines, but for the folder the names are in.
        std::string log = Log();
        for (size_t at; (at = log.find(window.Path() + "/")) != std::string::npos;)
            log.erase(at, window.Path().size() + 1);
        EXPECT_EQ(log, with_meters_drawn(run.out));
    }
}

TEST_F(MainWindowTest, PartsThatNoDiskHoldsAreRefusedBeforeTheJob)
{
    ScratchDir dir;
    write_bytes(dir.File("game.prg"), {1, 2, 3});
    Click(c.preset1581);
    Choose(c.diskImages, 1);
    StartJob(dir.File("game.prg"), dir.File("game"));
    EXPECT_EQ(Enabled(), Idle());
    EXPECT_TRUE(c.log->GetValue().StartsWith("Error: ")) << c.log->GetValue();
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"game.prg"});
}

}  // namespace
