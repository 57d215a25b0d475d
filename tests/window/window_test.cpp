// The main window in a real event loop: its controls, its log area, and
// files dropped on it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <wx/app.h>

#include "log_area.h"
#include "log_channel.h"
#include "main_window_fixture.h"
#include "scratch.h"
#include "worker_thread.h"

namespace {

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
    // The job as it always was: parts only, of the streaming kind.
    EXPECT_EQ(c.diskImages->GetStringSelection(), "None");
    EXPECT_EQ(c.diskImages->GetCount(), 3u);
    EXPECT_EQ(c.diskImages->GetString(1), ".d64");
    EXPECT_EQ(c.diskImages->GetString(2), ".d81");
    EXPECT_FALSE(c.wide->IsChecked());
    EXPECT_EQ(c.wide->GetLabel(), "Wide (for in-memory decrunching)");
    EXPECT_EQ(c.progress->GetValue(), 0);
    EXPECT_EQ(Enabled(), Idle());
}

TEST_F(MainWindowTest, OpensAtItsSmallestSizeShowingATypicalPathAndGivesExtraRoomToTheLog)
{
    // Everything below is measured against this opening size, so it is read before anything
    // resizes the window.
    const wxSize opening = m_frame->GetSize();
    EXPECT_EQ(m_frame->GetMinSize(), opening);
    // A path as long as users' paths commonly are fits the fields whole.
    for (wxFilePickerCtrl* picker : {c.input, c.output}) {
        wxTextCtrl* field = picker->GetTextCtrl();
        // The path is measured in the field's own font, so the check holds for whatever font and
        // theme the toolkit uses.
        EXPECT_GT(field->GetClientSize().x,
                  field->GetTextExtent("/home/someone/Documents/c64/games/big-game-disk.prg").x);
    }
    // Sizes before the window grows, for comparison afterwards.
    const wxSize log = c.log->GetSize();
    const int picker = c.input->GetSize().x;

    m_frame->SetSize(opening + wxSize(200, 150));
    // The new layout arrives through events, so the test waits for it. The log has to take the
    // whole 200 by 150, which leaves no extra height for the other rows.
    EXPECT_TRUE(RunEventLoopUntil([&] { return c.log->GetSize() == log + wxSize(200, 150); }, 10))
        << "log " << c.log->GetSize().x << "x" << c.log->GetSize().y;
    EXPECT_EQ(c.input->GetSize().x, picker + 200);
    EXPECT_EQ(c.output->GetSize().x, picker + 200);
    // The bar is 40 pixels narrower than the log and keeps that distance as both widen; `log`
    // still holds the old size, hence the added 200.
    EXPECT_EQ(c.progress->GetSize().x, log.x - 40 + 200);

    // Far below the minimum, so the request must not be met in full.
    m_frame->SetSize(wxSize(100, 100));
    // The condition never holds, so the loop runs the full 0.2 seconds and a late resize has time
    // to show.
    RunEventLoopUntil([] { return false; }, 0.2);
    EXPECT_GE(m_frame->GetSize().x, opening.x);
    EXPECT_GE(m_frame->GetSize().y, opening.y);
}

TEST_F(MainWindowTest, PresetButtonsSetBothSizesAndTheChosenDiskKind)
{
    const struct {
        // A pointer to member, so that a row names a button without needing this window's
        // controls; `c.*preset.button` finds the actual one.
        wxButton* MainWindowControls::*button;
        int imagesBefore;
        int first, next;
        int imagesAfter;
    } cases[] = {
        {&MainWindowControls::preset1581, 0, 760, 783, 0},  // no images stays no images
        {&MainWindowControls::preset1541, 0, 140, 164, 0},
        {&MainWindowControls::preset1581, 1, 760, 783, 2},  // .d64 becomes .d81
        {&MainWindowControls::preset1541, 2, 140, 164, 1},
        {&MainWindowControls::preset1541, 1, 140, 164, 1},
    };
    for (const auto& preset : cases) {
        SCOPED_TRACE(preset.first);
        Choose(c.diskImages, preset.imagesBefore);
        // 500 and 600 belong to neither preset, so a button that left a slider alone would be
        // noticed.
        c.firstSize->SetValue(500);
        c.nextSize->SetValue(600);
        Click(c.*preset.button);
        EXPECT_EQ(c.firstSize->GetValue(), preset.first);
        EXPECT_EQ(c.nextSize->GetValue(), preset.next);
        EXPECT_EQ(c.diskImages->GetSelection(), preset.imagesAfter);
    }
}

TEST_F(MainWindowTest, LogMessagesReachTheLogWhileAWorkerExists)
{
    const std::string a(198, 'a');
    const std::string long_line(5000, 'l');
    // Counted in characters, not bytes: 198 + 1 + 198 + 1 + 5000 + 1 = 5399, the two UTF-8 bytes
    // at the end being one character.
    const wxString expected = a + "b" + a + "\n" + long_line + wxString::FromUTF8("\xC3\xA4");
    {
        // Never started: its log channel works all the same.
        WorkerThread worker(m_frame, wxEmptyString, wxEmptyString, 0, 0);
        // Every message arrives whole, however long, its last character too.
        log_printf("%s", a.c_str());
        log_printf("b%s", a.c_str());
        log_printf("\n%s\xC3\xA4", long_line.c_str());
        // Waits on the length alone and ignores a timeout; the comparison at the end then shows
        // what did arrive. The wait stays inside the block because the worker must still exist
        // while the messages are delivered.
        RunEventLoopUntil([&] { return c.log->GetValue().length() >= expected.length(); }, 10);
    }
    // The worker is gone by now, so this text must not appear; the short run of the loop gives it
    // the chance to.
    log_printf("dropped: no worker exists\n");
    RunEventLoopUntil([] { return false; }, 0.1);
    EXPECT_EQ(c.log->GetValue(), expected);
}

TEST_F(MainWindowTest, TheLogRedrawsALineAfterACarriageReturnAsATerminalDoes)
{
    // 66 spaces and "]" make a line of 67 characters. After the carriage return " [" covers
    // columns 0 and 1 and "cells" columns 2 to 6, which leaves 66 - 7 = 59 spaces before the "]".
    // The string must outlive `cases`, which keeps a pointer into it.
    const std::string frame = std::string(66, ' ') + "]\r [";
    const struct {
        // Each piece is a separate AddText call, so the place to write at has to survive from one
        // call to the next, even when a piece is only the carriage return.
        std::vector<const char*> pieces;
        std::string shown;
    } cases[] = {
        {{"abc\rX"}, "Xbc"},
        {{"abc", "\r", "X", "Y", "Z", "W"}, "XYZW"},
        {{"abc\r\nd"}, "abc\nd"},     // a line feed leaves the line standing
        {{"one\ntwo\rT"}, "one\nTwo"},  // only the last line is redrawn
        {{"ab\r\rc"}, "cb"},
        {{"\r"}, ""},
        // A meter whose job stopped half-way keeps its frame's end.
        {{frame.c_str(), "c", "e", "l", "l", "s"}, " [cells" + std::string(59, ' ') + "]"},
    };
    LogArea* log = dynamic_cast<LogArea*>(c.log);
    ASSERT_NE(log, nullptr);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.shown);
        // All cases share one log, so clearing has to reset the writing position along with the
        // text.
        log->ClearText();
        for (const char* piece : test.pieces)
            log->AddText(piece);
        EXPECT_EQ(log->GetValue().utf8_string(), test.shown);
        // What comes next goes at the end of the text.
        log->AddText("\nend");
        // The line feed must not cut off what stands to the right of the writing position, as in
        // "Xbc" or the meter's closing bracket.
        EXPECT_EQ(log->GetValue().utf8_string(), test.shown + "\nend");
    }
}

TEST_F(MainWindowTest, TheLogKeepsTheUsersPlaceAndFollowsTheEndOtherwise)
{
    LogArea* log = dynamic_cast<LogArea*>(c.log);
    ASSERT_NE(log, nullptr);
    // The offset of the character in the top left corner: 0 when scrolled to the very top, -1 if
    // the hit test sets none.
    const auto firstShown = [log] {
        long position = -1;
        log->HitTest(wxPoint(1, 1), &position);
        return position;
    };
    // True while the last position lies above the lower edge of the visible area.
    const auto showsEnd = [log] {
        return log->PositionToCoords(log->GetLastPosition()).y < log->GetClientSize().y;
    };
    for (int line = 0; line < 200; ++line)
        log->AddText(wxString::Format("line %d\n", line));
    RunEventLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(showsEnd());

    // Scrolled up to the top, as the user does to read back.
    log->ScrollPages(-1000);
    RunEventLoopUntil([&] { return firstShown() == 0; }, 5);
    // Without this the later check for an unmoved view would mean nothing.
    ASSERT_EQ(firstShown(), 0);
    // Each round both appends a line and redraws one, since either could move the view. The meter
    // has no line feed, so the next round writes over it from column 2: " [meter" becomes " [more
    // 1".
    for (int line = 0; line < 100; ++line) {
        log->AddText(wxString::Format("more %d\n", line));
        log->AddText(" [meter\r [");
    }
    RunEventLoopUntil([] { return false; }, 0.5);
    EXPECT_EQ(firstShown(), 0);

    // Back at the end, the view follows the text again.
    log->ScrollPages(1000);
    EXPECT_TRUE(RunEventLoopUntil(showsEnd, 5));
    for (int line = 0; line < 100; ++line)
        log->AddText(wxString::Format("last %d\n", line));
    EXPECT_TRUE(RunEventLoopUntil(showsEnd, 5));
}

TEST_F(MainWindowTest, GoWithoutAnInputDoesNothing)
{
    // Every job starts with an empty log, so text that survives the click shows that none was
    // started.
    c.log->SetValue("the last job's text\n");
    Click(c.go);
    EXPECT_EQ(Enabled(), Idle());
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
    // A new input replaces even a base the user typed.
    TypePath(c.input, dir.File("second.prg"));
    EXPECT_EQ(c.output->GetPath(), dir.File("second.prg"));
}

TEST_F(MainWindowTest, AFileDroppedAnywhereOnTheWindowBecomesTheInput)
{
    ScratchDir dir;
    const std::string folder = dir.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    int number = 0;
    wxWindow* panel = c.go->GetParent();
    for (wxWindow* window : {static_cast<wxWindow*>(c.log), static_cast<wxWindow*>(c.input->GetTextCtrl()),
                             static_cast<wxWindow*>(c.output->GetTextCtrl()), panel,
                             static_cast<wxWindow*>(c.go), static_cast<wxWindow*>(m_frame)}) {
        // A new name for each window, so that a path left from the round before cannot pass for
        // this drop.
        const std::string file = dir.File("game " + std::to_string(++number) + ".prg");
        SCOPED_TRACE(file);
        write_bytes(file, {1, 2, 3});
        TypePath(c.output, dir.File("typed"));
        // A folder is no input; the file after it is taken.
        EXPECT_TRUE(DropFiles(window, {wxString(folder), wxString(file), wxString(dir.File("other.prg"))}));
        EXPECT_EQ(c.input->GetPath(), file);
        EXPECT_EQ(c.output->GetPath(), file);
        // With no regular file in the list the drop is refused and the input stays as it was.
        EXPECT_FALSE(DropFiles(window, {wxString(folder)}));
        EXPECT_EQ(c.input->GetPath(), file);
    }
    // During a job the input stays.
    write_bytes(dir.File("big.prg"), random_bytes(1 << 20, 19));
    TypePath(c.input, dir.File("big.prg"));
    Click(c.go);
    // This file exists from the first round, so the refusal comes from the running job and not
    // from a missing file. The input is large so that the job is still running here.
    EXPECT_FALSE(DropFiles(c.log, {wxString(dir.File("game 1.prg"))}));
    EXPECT_EQ(c.input->GetPath(), dir.File("big.prg"));
    Click(c.stop);
}

}  // namespace
