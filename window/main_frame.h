// The one main window: the job's settings, "Quit" and "Go!", and the log.
#pragma once

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

class WorkerThread;
struct part_sizes;

class TarnvoldeMainFrame : public wxFrame
{
public:
    TarnvoldeMainFrame(wxWindow* parent, const wxString& title);

private:
    // Job control (job_control.cpp), connected at run time to the window,
    // which the child controls' command events reach by propagation.
    void OnButton(wxCommandEvent& event);
    void OnFilePickerChanged(wxFileDirPickerEvent& event);
    void OnWorkerEvent(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // Shows a fatal failure of the cruncher and ends the process.
    void ShowFatalAndEnd(const wxString& message, int status);
    // Ends the process at once, whatever the worker is doing.
    [[noreturn]] static void EndProcessNow(int status);
    void StartJob();
    // Moves both sliders, as a preset button does.
    void SetSizes(const part_sizes& sizes);
    void EnableControls(bool enable);

    // The controls belong to the window hierarchy; these only point at them.
    wxFilePickerCtrl* m_inputPicker = nullptr;
    wxFilePickerCtrl* m_outputPicker = nullptr;
    wxSlider* m_firstSizeSlider = nullptr;
    wxSlider* m_nextSizeSlider = nullptr;
    wxButton* m_preset1541Button = nullptr;
    wxButton* m_preset1581Button = nullptr;
    wxButton* m_goButton = nullptr;
    wxButton* m_quitButton = nullptr;
    wxTextCtrl* m_log = nullptr;
    // The current job's thread, owned; null when no job exists.
    WorkerThread* m_worker = nullptr;
};
