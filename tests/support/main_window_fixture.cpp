/*
 * Drives the main window as a user would and compares which controls are enabled. SetUp shows a
 * fresh frame and finds its controls; TearDown lets a running job end before it destroys the
 * frame. Enabled, Idle and Running list the controls in one shared order, the job controls first,
 * then stop, quit and log, so a change to one list must be made in the others.
 */
#include "main_window_fixture.h"

#include <algorithm>

void MainWindowTest::SetUp()
{
    m_frame = new TarnvoldeMainFrame(nullptr, "Tarnvolde 1.0.0");
    m_frame->Show();
    c = FindMainWindowControls(m_frame);
    ASSERT_TRUE(c.input && c.output && c.firstSize && c.nextSize && c.preset1541 && c.preset1581 &&
                c.diskImages && c.wide && c.go && c.stop && c.quit && c.progress &&
                c.progressLine && c.log);
    RunEventLoopUntil([this] { return m_frame->IsShownOnScreen(); }, 10);
}

void MainWindowTest::TearDown()
{
    if (m_frame == nullptr)
        return;
    // A test may end early with its job still running; the window must not go before the job does.
    if (c.go != nullptr)
        RunEventLoopUntil([this] { return !JobRuns(); }, JOB_SECONDS);
    m_frame->Destroy();
    // Destroy on a top-level window only marks it for deletion; the event loop has to run before
    // it is really gone.
    RunEventLoopUntil([] { return wxTopLevelWindows.empty(); }, 10);
}

std::vector<wxWindow*> MainWindowTest::JobControls() const
{
    return {c.preset1541, c.preset1581, c.input, c.output, c.firstSize,
            c.nextSize, c.diskImages, c.wide, c.go};
}

std::vector<bool> MainWindowTest::Enabled() const
{
    std::vector<bool> enabled;
    for (wxWindow* control : JobControls())
        enabled.push_back(control->IsEnabled());
    for (wxWindow* control : {static_cast<wxWindow*>(c.stop), static_cast<wxWindow*>(c.quit),
                              static_cast<wxWindow*>(c.log)})
        enabled.push_back(control->IsEnabled());
    return enabled;
}

std::vector<bool> MainWindowTest::Idle() const
{
    std::vector<bool> enabled(JobControls().size(), true);
    // Stop is the one control disabled while no job runs.
    enabled.insert(enabled.end(), {false, true, true});
    return enabled;
}

std::vector<bool> MainWindowTest::Running() const
{
    std::vector<bool> enabled(JobControls().size(), false);
    enabled.insert(enabled.end(), {true, true, true});
    return enabled;
}

void MainWindowTest::StartJob(const std::string& input, const std::string& base)
{
    TypePath(c.input, wxString::FromUTF8(input));
    TypePath(c.output, wxString::FromUTF8(base));
    Click(c.go);
}

bool MainWindowTest::WaitForJobEnd()
{
    return RunEventLoopUntil([this] { return !JobRuns(); }, JOB_SECONDS);
}

std::string MainWindowTest::Log() const
{
    return c.log->GetValue().utf8_string();
}

// Turns each meter, an empty frame overwritten after a carriage return, into the single line a
// terminal would show: " [", the 64 cells and "]", 67 columns like the frame beneath.
std::string with_meters_drawn(const std::string& text)
{
    // A meter's frame: 66 spaces and "]", then "\r [" and its 64 cells.
    const std::string frame = std::string(66, ' ') + "]\r [";
    const size_t CELLS = 64;
    std::string shown;
    size_t from = 0;
    for (size_t at = text.find(frame); at != std::string::npos; at = text.find(frame, from)) {
        const size_t cells = at + frame.size();
        // A meter counts as whole only if 64 characters follow without a line feed; one that was
        // cut short is copied unchanged.
        const bool whole = cells + CELLS <= text.size() &&
                           std::find(text.begin() + static_cast<std::ptrdiff_t>(cells),
                                     text.begin() + static_cast<std::ptrdiff_t>(cells + CELLS), '\n') ==
                               text.begin() + static_cast<std::ptrdiff_t>(cells + CELLS);
        if (!whole) {
            shown.append(text, from, cells - from);
            // Moving past the frame keeps the search from finding it again.
            from = cells;
            continue;
        }
        shown.append(text, from, at - from);
        shown += " [" + text.substr(cells, CELLS) + "]";
        from = cells + CELLS;
    }
    shown.append(text, from, std::string::npos);
    return shown;
}
