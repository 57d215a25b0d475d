// A main window of its own for each test, shown in the test program's event
// loop, with its controls found and ways to run jobs from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_frame.h"
#include "window_probe.h"

class MainWindowTest : public ::testing::Test
{
protected:
    // Long enough for any test's job on a loaded machine.
    static constexpr double JOB_SECONDS = 600;

    void SetUp() override;
    // Waits for a job still running (it would post to the destroyed window),
    // then destroys the window unless the test saw it go.
    void TearDown() override;

    // The controls a job disables, in the window's order.
    std::vector<wxWindow*> JobControls() const;
    // Whether each job control, then "Stop", "Quit" and the log, is enabled.
    std::vector<bool> Enabled() const;
    // As Enabled() reads when no job runs, and while one runs.
    std::vector<bool> Idle() const;
    std::vector<bool> Running() const;

    // Types the paths and presses "Go!".
    void StartJob(const std::string& input, const std::string& base);
    bool JobRuns() const { return !c.go->IsEnabled(); }
    bool WaitForJobEnd();
    // The log as UTF-8.
    std::string Log() const;

    TarnvoldeMainFrame* m_frame = nullptr;  // null once the test saw it go
    MainWindowControls c;
};

// The text a terminal shows for `text`, in which every progress meter has
// been drawn in full: its frame of empty cells, a carriage return and its 64
// cells. The window's log shows the same.
std::string with_meters_drawn(const std::string& text);
