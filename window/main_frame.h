// The one main window: the job's settings, "Quit", "Go!" and "Stop", the
// job's progress and its log.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/slider.h>

#include "disk_image.h"

class JobProgress;
class LogArea;
class WorkerThread;
struct part_sizes;

class TarnvoldeMainFrame : public wxFrame
{
public:
    TarnvoldeMainFrame(wxWindow* parent, const wxString& title);
    ~TarnvoldeMainFrame() override;

    // Makes `path` the input, with the parts named after it, as choosing it
    // in the input picker does; what a file dropped on the window does.
    // Returns false, changing nothing, while a job runs.
    bool ChooseInput(const wxString& path);

private:
    // Connected at run time to the window, which the child controls' command
    // events reach by propagation.
    void OnButton(wxCommandEvent& event);
    void OnFilePickerChanged(wxFileDirPickerEvent& event);
    void OnWorkerEvent(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // The job-ended event: the thread is waited for and deleted.
    void EndJob(bool ready);
    // Shows a fatal failure of the cruncher and ends the process.
    void ShowFatalAndEnd(const wxString& message, int status);
    // Ends the process at once, whatever the worker is doing.
    [[noreturn]] static void EndProcessNow(int status);
    void StartJob();
    // Asks the running job to stop at its next safe point.
    void StopJob();
    // Moves both sliders, as a preset button does, and makes disk images,
    // when chosen, the preset's kind.
    void ApplyPreset(disk_kind drive);
    disk_kind ChosenImages() const;
    void EnableControls(bool enable);
    // Gives every window of the frame the drop target for input files.
    void AcceptDroppedFiles(wxWindow* window);

    // The controls belong to the window hierarchy; these only point at them.
    wxFilePickerCtrl* m_inputPicker = nullptr;
    wxFilePickerCtrl* m_outputPicker = nullptr;
    wxSlider* m_firstSizeSlider = nullptr;
    wxSlider* m_nextSizeSlider = nullptr;
    wxButton* m_preset1541Button = nullptr;
    wxButton* m_preset1581Button = nullptr;
    wxChoice* m_diskImageChoice = nullptr;
    wxCheckBox* m_wideCheckBox = nullptr;
    wxButton* m_goButton = nullptr;
    wxButton* m_stopButton = nullptr;
    wxButton* m_quitButton = nullptr;
    LogArea* m_log = nullptr;
    // Owned: the bar and its line (their controls belong to the hierarchy).
    JobProgress* m_progress = nullptr;
    // The current job's thread, owned; null when no job exists.
    WorkerThread* m_worker = nullptr;
    // Set when the user asked to quit during a job: the window closes once
    // the job has stopped.
    bool m_closeAfterJob = false;
    bool m_stopAsked = false;
};
