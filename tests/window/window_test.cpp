// The main window in a real event loop: its controls, and jobs run from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>

#include "log_channel.h"
#include "main_frame.h"
#include "scratch.h"
#include "split_job.h"
#include "test_support.h"
#include "window_probe.h"
#include "worker_thread.h"

namespace {

const double JOB_SECONDS = 600;

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new TarnvoldeMainFrame(nullptr, "Tarnvolde 1.0.0");
        m_frame->Show();
        c = FindMainWindowControls(m_frame);
        ASSERT_TRUE(c.input && c.output && c.firstSize && c.nextSize && c.preset1541 &&
                    c.preset1581 && c.go && c.quit && c.log);
        RunEventLoopUntil([this] { return m_frame->IsShownOnScreen(); }, 10);
    }

    void TearDown() override
    {
        // A job still running would post to the destroyed window.
        if (c.go != nullptr)
            RunEventLoopUntil([this] { return c.go->IsEnabled(); }, JOB_SECONDS);
        m_frame->Destroy();
        RunEventLoopUntil([] { return wxTopLevelWindows.empty(); }, 10);
    }

    // The seven controls a job disables, in the window's order.
    std::vector<wxWindow*> JobControls() const
    {
        return {c.preset1541, c.preset1581, c.input, c.output, c.firstSize, c.nextSize, c.go};
    }

    std::vector<bool> Enabled() const
    {
        std::vector<bool> enabled;
        for (wxWindow* control : JobControls())
            enabled.push_back(control->IsEnabled());
        enabled.push_back(c.quit->IsEnabled());
        enabled.push_back(c.log->IsEnabled());
        return enabled;
    }

    static std::vector<bool> AllEnabled() { return std::vector<bool>(9, true); }
    static std::vector<bool> OnlyQuitAndLogEnabled()
    {
        std::vector<bool> enabled(7, false);
        enabled.push_back(true);
        enabled.push_back(true);
        return enabled;
    }

    bool WaitForJobEnd()
    {
        return RunEventLoopUntil([this] { return c.go->IsEnabled(); }, JOB_SECONDS);
    }

    TarnvoldeMainFrame* m_frame = nullptr;
    MainWindowControls c;
};

TEST_F(MainWindowTest, StartsWithTheDefaultSizesAndEmptyFields)
{
    EXPECT_EQ(c.firstSize->GetValue(), 140);
    EXPECT_EQ(c.nextSize->GetValue(), 164);
    for (wxSlider* slider : {c.firstSize, c.nextSize}) {
        EXPECT_EQ(slider->GetMin(), 50);
        EXPECT_EQ(slider->GetMax(), 1024);
    }
    EXPECT_EQ(c.input->GetPath(), "");
    EXPECT_EQ(c.output->GetPath(), "");
    EXPECT_EQ(c.log->GetValue(), "");
    EXPECT_EQ(Enabled(), AllEnabled());
}

TEST_F(MainWindowTest, OpensAtItsSmallestSizeAndGivesExtraRoomToTheLog)
{
    const wxSize opening = m_frame->GetSize();
    EXPECT_EQ(m_frame->GetMinSize(), opening);
    const wxSize log = c.log->GetSize();
    const int picker = c.input->GetSize().x;

    m_frame->SetSize(opening + wxSize(200, 150));
    EXPECT_TRUE(RunEventLoopUntil([&] { return c.log->GetSize() == log + wxSize(200, 150); }, 10))
        << "log " << c.log->GetSize().x << "x" << c.log->GetSize().y;
    EXPECT_EQ(c.input->GetSize().x, picker + 200);
    EXPECT_EQ(c.output->GetSize().x, picker + 200);

    m_frame->SetSize(wxSize(100, 100));
    RunEventLoopUntil([] { return false; }, 0.2);
    EXPECT_GE(m_frame->GetSize().x, opening.x);
    EXPECT_GE(m_frame->GetSize().y, opening.y);
}

TEST_F(MainWindowTest, PresetButtonsSetBothSizes)
{
    const struct {
        wxButton* MainWindowControls::*button;
        int first, next;
    } cases[] = {
        {&MainWindowControls::preset1581, 760, 783},
        {&MainWindowControls::preset1541, 140, 164},
    };
    for (const auto& preset : cases) {
        c.firstSize->SetValue(500);
        c.nextSize->SetValue(600);
        Click(c.*preset.button);
        EXPECT_EQ(c.firstSize->GetValue(), preset.first);
        EXPECT_EQ(c.nextSize->GetValue(), preset.next);
    }
}

TEST_F(MainWindowTest, LogMessagesReachTheLogWhileAWorkerExists)
{
    const std::string a(198, 'a');
    const std::string long_line(5000, 'l');
    const wxString expected = a + "b" + a + "\n" + long_line + wxString::FromUTF8("\xC3\xA4");
    {
        // Never started: its log channel works all the same.
        WorkerThread worker(m_frame, wxEmptyString, wxEmptyString, 0, 0);
        // Every message arrives whole, however long, its last character too.
        log_printf("%s", a.c_str());
        log_printf("b%s", a.c_str());
        log_printf("\n%s\xC3\xA4", long_line.c_str());
        RunEventLoopUntil([&] { return c.log->GetValue().length() >= expected.length(); }, 10);
    }
    log_printf("dropped: no worker exists\n");
    RunEventLoopUntil([] { return false; }, 0.1);
    EXPECT_EQ(c.log->GetValue(), expected);
}

TEST_F(MainWindowTest, GoWithoutAnInputDoesNothing)
{
    c.log->SetValue("the last job's text\n");
    Click(c.go);
    EXPECT_EQ(Enabled(), AllEnabled());
    EXPECT_EQ(c.log->GetValue(), "the last job's text\n");
}

TEST_F(MainWindowTest, ChoosingAnInputNamesThePartsAfterIt)
{
    ScratchDir dir;
    write_bytes(dir.File("first.prg"), {1, 2, 3});
    write_bytes(dir.File("second.prg"), {4, 5, 6});

    TypePath(c.input, dir.File("first.prg"));
    EXPECT_EQ(c.output->GetPath(), dir.File("first.prg"));
    // A base typed afterwards stays, and so does the input.
    TypePath(c.output, dir.File("disk"));
    EXPECT_EQ(c.output->GetPath(), dir.File("disk"));
    EXPECT_EQ(c.input->GetPath(), dir.File("first.prg"));
    TypePath(c.input, dir.File("second.prg"));
    EXPECT_EQ(c.output->GetPath(), dir.File("second.prg"));
}

TEST_F(MainWindowTest, AJobShowsItsLogWritesThePartsAndGivesTheControlsBack)
{
    ScratchDir dir;
    // Names beyond ASCII, as the pickers hand them over.
    const std::string input = dir.File("Spiel-\xC3\xA4.prg");
    const std::string base = dir.File("Diskette-\xC3\x9F");
    static const char* const WORDS[] = {"load ", "run ", "list ", "poke ", "peek "};
    std::string words;
    for (uint8_t pick : random_bytes(700, 12))
        words += WORDS[pick % 5];
    const std::vector<uint8_t> data(words.begin(), words.end());
    write_bytes(input, data);
    std::string expected;
    {
        LogCapture log;
        SplitJob job(input, base, 50 << 10, 60 << 10);
        ASSERT_TRUE(job.Execute());
        expected = log.Text();
    }
    ASSERT_EQ(remove((base + ".01").c_str()), 0);

    TypePath(c.input, wxString::FromUTF8(input));
    TypePath(c.output, wxString::FromUTF8(base));
    c.firstSize->SetValue(50);
    c.nextSize->SetValue(60);
    // Twice: every job starts with an empty log.
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE("job " + std::to_string(job + 1));
        Click(c.go);
        EXPECT_EQ(Enabled(), OnlyQuitAndLogEnabled());
        ASSERT_TRUE(WaitForJobEnd());
        EXPECT_EQ(c.log->GetValue().utf8_string(), expected);
        EXPECT_EQ(Enabled(), AllEnabled());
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
    TypePath(c.input, dir.File("game.prg"));
    TypePath(c.output, base);
    Click(c.go);
    EXPECT_EQ(Enabled(), OnlyQuitAndLogEnabled());
    ASSERT_TRUE(WaitForJobEnd());
    const std::string log = c.log->GetValue().utf8_string();
    // Found before the crunch starts.
    const std::string last = ".xx\nError: Cannot open " + base +
                             ".01 for writing\nReason: No such file or directory\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_EQ(Enabled(), AllEnabled());
}

}  // namespace
