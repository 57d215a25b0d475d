#include "job_progress.h"

#include <wx/intl.h>

namespace {

// Before a step has run this long and got this far, its pace says little
// about the time it still needs.
const long ESTIMATE_AFTER_MS = 500;
const double ESTIMATE_AFTER_FRACTION = 0.02;

}  // namespace

wxString FormatDuration(long seconds)
{
    if (seconds >= 3600)
        return wxString::Format("%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return wxString::Format("%ld:%02ld", seconds / 60, seconds % 60);
}

JobProgress::JobProgress(wxWindow* parent, wxSizer* sizer)
{
    m_gauge = new wxGauge(parent, wxID_ANY, RANGE, wxDefaultPosition, wxDefaultSize,
                          wxGA_HORIZONTAL | wxGA_SMOOTH);
    // The line keeps its height while it is empty and does not ask for a
    // wider window when it grows.
    m_line = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE);
    m_line->SetMinSize(wxSize(wxDefaultCoord, m_line->GetCharHeight()));
    sizer->Add(m_gauge, wxSizerFlags().Expand());
    sizer->AddSpacer(parent->FromDIP(4));
    sizer->Add(m_line, wxSizerFlags().Expand());
    m_timer.SetOwner(this);
    Connect(wxID_ANY, wxID_ANY, wxEVT_TIMER, wxTimerEventHandler(JobProgress::OnTimer));
}

JobProgress::~JobProgress()
{
    m_timer.Stop();
}

void JobProgress::Start()
{
    m_job.Start();
    m_step.Start();
    m_phase = _("Starting");
    m_fraction = 0;
    m_stopping = false;
    m_gauge->SetValue(0);
    ShowLine();
    m_timer.Start(1000);
}

void JobProgress::Update(const wxString& phase, double fraction)
{
    if (phase != m_phase) {
        m_phase = phase;
        m_step.Start();
    }
    m_fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    m_gauge->SetValue(static_cast<int>(m_fraction * RANGE + 0.5));
    ShowLine();
}

void JobProgress::Stopping()
{
    m_stopping = true;
    ShowLine();
}

void JobProgress::Finish(Outcome outcome)
{
    m_timer.Stop();
    const wxString elapsed = FormatDuration(m_job.Time() / 1000);
    switch (outcome) {
    case READY:
        m_gauge->SetValue(RANGE);
        m_line->SetLabel(wxString::Format(_("Ready after %s"), elapsed));
        break;
    case FAILED:
        m_line->SetLabel(wxString::Format(_("Ended without READY. after %s; the log says why"),
                                          elapsed));
        break;
    case STOPPED:
        m_line->SetLabel(wxString::Format(_("Stopped after %s"), elapsed));
        break;
    }
}

void JobProgress::OnTimer(wxTimerEvent&)
{
    ShowLine();
}

void JobProgress::ShowLine()
{
    const wxString elapsed = FormatDuration(m_job.Time() / 1000);
    const int percent = static_cast<int>(m_fraction * 100);
    // The phase names come from the cruncher and the split job; a catalogue
    // may translate them like the window's own texts.
    wxString line = wxString::Format(_("%s: %d %%, %s elapsed"), wxGetTranslation(m_phase),
                                     percent, elapsed);
    const long stepMs = m_step.Time();
    if (m_stopping) {
        line += _(", stopping...");
    } else if (stepMs >= ESTIMATE_AFTER_MS && m_fraction >= ESTIMATE_AFTER_FRACTION &&
               m_fraction < 1) {
        const double leftMs = static_cast<double>(stepMs) * (1 - m_fraction) / m_fraction;
        line += wxString::Format(_(", about %s left in this step"),
                                 FormatDuration(static_cast<long>(leftMs / 1000 + 0.5)));
    }
    m_line->SetLabel(line);
}
