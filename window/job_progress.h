// The progress of the running job below the buttons: a bar for the current
// step and a line with the step's name, its percentage, the time the job has
// taken and an estimate of the time the step still needs. Fed by the
// worker's progress events, not by the log's text.
#pragma once

#include <wx/event.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

class JobProgress : public wxEvtHandler
{
public:
    // How a job ended, as the line then says.
    enum Outcome { READY, FAILED, STOPPED };

    // The bar's steps from empty to full.
    static const int RANGE = 1000;

    // Creates the bar and its line as children of `parent` and adds them to
    // `sizer`, one below the other.
    JobProgress(wxWindow* parent, wxSizer* sizer);
    ~JobProgress() override;

    void Start();
    // The job is at `fraction` (0 to 1) of the step `phase`; a new name
    // starts a new step.
    void Update(const wxString& phase, double fraction);
    // A stop has been asked for and the job is getting there.
    void Stopping();
    void Finish(Outcome outcome);

private:
    void OnTimer(wxTimerEvent& event);
    void ShowLine();

    wxGauge* m_gauge;       // not owned
    wxStaticText* m_line;   // not owned
    wxTimer m_timer;        // redraws the line while nothing else comes
    wxStopWatch m_job;      // since the job started
    wxStopWatch m_step;     // since the current step started
    wxString m_phase;
    double m_fraction = 0;
    bool m_stopping = false;
};

// A time in whole seconds as a clock shows it: "0:07", "12:34", "1:02:03".
wxString FormatDuration(long seconds);
