// The main window: its controls and their layout, and job control, that is
// its handlers, starting a job on a worker thread, stopping it, and giving
// the controls back when it has ended.
#include "main_frame.h"

#include <unistd.h>

#include <algorithm>

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#ifdef _WIN32
#include <wx/msw/wrapwin.h>
#endif

#include "crunch.h"
#include "file_system.h"
#include "input_drop_target.h"
#include "job_progress.h"
#include "log_area.h"
#include "part_sizes.h"
#include "crunch_presets.h"
#include "worker_event.h"
#include "worker_thread.h"

namespace {

// The entries of the disk image choice, in the order of its items.
const disk_kind IMAGE_KINDS[] = {DISK_NONE, DISK_D64, DISK_D81};

int ImageChoiceItem(disk_kind kind)
{
    return kind == DISK_D64 ? 1 : kind == DISK_D81 ? 2 : 0;
}

// A path as long as users' paths commonly are, which the path fields show
// whole at the window's start size.
#ifdef _WIN32
const char TYPICAL_PATH[] = "C:\\Users\\Someone\\Documents\\C64\\Games\\big-game-disk.prg";
#else
const char TYPICAL_PATH[] = "/home/someone/Documents/c64/games/big-game-disk.prg";
#endif

wxStaticText* NewLabel(wxWindow* parent, const wxString& text)
{
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
}

// Sets a control's minimum width and keeps the height the toolkit computes.
void SetMinWidth(wxWindow* control, int width)
{
    control->SetMinSize(wxSize(width, wxDefaultCoord));
}

wxFilePickerCtrl* NewFilePicker(wxWindow* parent, long style)
{
    wxFilePickerCtrl* picker = new wxFilePickerCtrl(parent, wxID_ANY, wxEmptyString,
                                                    _("Select a file"), _("*"),
                                                    wxDefaultPosition, wxDefaultSize, style);
    // The field's text, its inner margins and the picker's button.
    wxTextCtrl* field = picker->GetTextCtrl();
    const int fieldWidth = field->GetTextExtent(TYPICAL_PATH).x + field->GetCharWidth() * 3;
    const int buttonWidth = picker->GetPickerCtrl()->GetBestSize().x + picker->FromDIP(5);
    SetMinWidth(picker, std::max(picker->FromDIP(300), fieldWidth + buttonWidth));
    return picker;
}

wxSlider* NewSizeSlider(wxWindow* parent, int value, int minWidth)
{
    wxSlider* slider = new wxSlider(parent, wxID_ANY, value, PART_SIZE_MIN_KIB, PART_SIZE_MAX_KIB,
                                    wxDefaultPosition, wxDefaultSize, wxSL_LABELS);
    SetMinWidth(slider, parent->FromDIP(minWidth));
    return slider;
}

}  // namespace

TarnvoldeMainFrame::TarnvoldeMainFrame(wxWindow* parent, const wxString& title)
{
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(800, 600), wxDEFAULT_FRAME_STYLE);

    // Every distance is in pixels of 96 dpi, which FromDIP scales to the
    // screen's resolution.
    wxPanel* panel = new wxPanel(this, wxID_ANY);
    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, FromDIP(8), FromDIP(8));
    grid->AddGrowableCol(1);
    topSizer->Add(grid, 0, wxEXPAND | wxALL, FromDIP(20));

    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    grid->Add(NewLabel(panel, _("Input File")), 0, labelFlags, 0);
    m_inputPicker = NewFilePicker(panel, wxFLP_USE_TEXTCTRL | wxFLP_OPEN | wxFLP_FILE_MUST_EXIST);
    grid->Add(m_inputPicker, 1, wxEXPAND, 0);

    grid->AddSpacer(FromDIP(10));
    grid->AddSpacer(FromDIP(10));

    grid->Add(NewLabel(panel, _("Default sizes")), 0, labelFlags, 0);
    wxBoxSizer* presetSizer = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(presetSizer, 1, wxEXPAND, 0);
    m_preset1541Button = new wxButton(panel, wxID_ANY, _("170 KiB (1541)"));
    presetSizer->Add(m_preset1541Button, 0, 0, 0);
    m_preset1581Button = new wxButton(panel, wxID_ANY, _("800 KiB (1581)"));
    presetSizer->Add(m_preset1581Button, 0, 0, 0);

    // The window starts with the 1541 preset.
    const part_sizes start = part_sizes_preset(DISK_D64);
    grid->Add(NewLabel(panel, _("First file [KiB]")), 1, labelFlags, 0);
    m_firstSizeSlider = NewSizeSlider(panel, static_cast<int>(start.first_kib), 150);
    grid->Add(m_firstSizeSlider, 1, wxEXPAND, 0);

    grid->Add(NewLabel(panel, _("Subsequent files [KiB]")), 0, labelFlags, 0);
    m_nextSizeSlider = NewSizeSlider(panel, static_cast<int>(start.next_kib), 300);
    grid->Add(m_nextSizeSlider, 1, wxEXPAND, 0);

    grid->AddSpacer(FromDIP(10));
    grid->AddSpacer(FromDIP(10));

    // The parts' numbers are two hex digits: .09 is followed by .0a.
    grid->Add(NewLabel(panel, _("Output Files (+.01, .02, ... numbered in hex)")), 0, labelFlags, 0);
    // No overwrite prompt: a new set replaces the parts of an old one.
    m_outputPicker = NewFilePicker(panel, wxFLP_USE_TEXTCTRL | wxFLP_SAVE);
    grid->Add(m_outputPicker, 1, wxEXPAND, 0);

    // None by default: the parts alone, as the job has always written them.
    grid->Add(NewLabel(panel, _("Disk images")), 0, labelFlags, 0);
    m_diskImageChoice = new wxChoice(panel, wxID_ANY);
    m_diskImageChoice->Append(_("None"));
    m_diskImageChoice->Append(_(".d64"));
    m_diskImageChoice->Append(_(".d81"));
    m_diskImageChoice->SetSelection(0);
    grid->Add(m_diskImageChoice, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, 0);

    grid->AddSpacer(0);
    m_wideCheckBox = new wxCheckBox(panel, wxID_ANY, _("Wide (for in-memory decrunching)"));
    grid->Add(m_wideCheckBox, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, 0);

    // The buttons' horizontal centring has no effect inside a horizontal
    // row, which the toolkit's layout checks would report as a mistake.
    wxSizerFlags::DisableConsistencyChecks();
    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    m_quitButton = new wxButton(panel, wxID_ANY, _("Quit"));
    buttonRow->Add(m_quitButton, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    buttonRow->AddSpacer(FromDIP(20));
    m_goButton = new wxButton(panel, wxID_ANY, _("Go!"));
    buttonRow->Add(m_goButton, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    buttonRow->AddSpacer(FromDIP(20));
    m_stopButton = new wxButton(panel, wxID_ANY, _("Stop"));
    m_stopButton->Disable();
    buttonRow->Add(m_stopButton, 0, wxALIGN_CENTER_HORIZONTAL, 0);

    topSizer->AddSpacer(FromDIP(10));
    wxBoxSizer* progressSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(progressSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(20));
    m_progress = new JobProgress(panel, progressSizer);
    topSizer->AddSpacer(FromDIP(10));

    m_log = new LogArea(panel);
    m_log->SetMinSize(FromDIP(wxSize(500, 100)));
    topSizer->Add(m_log, 1, wxEXPAND | wxALL, 0);

    panel->SetSizer(topSizer);
    // The window opens at the smallest size the layout needs and cannot be
    // made smaller; extra width goes to the grid's right column, extra
    // height to the log.
    topSizer->SetSizeHints(this);

    AcceptDroppedFiles(this);
    Connect(wxID_ANY, wxID_ANY, wxEVT_COMMAND_BUTTON_CLICKED,
            wxCommandEventHandler(TarnvoldeMainFrame::OnButton));
    Connect(wxID_ANY, wxID_ANY, wxEVT_COMMAND_FILEPICKER_CHANGED,
            wxFileDirPickerEventHandler(TarnvoldeMainFrame::OnFilePickerChanged));
    Connect(wxID_ANY, wxID_ANY, wxEVT_WORKER_MESSAGE,
            wxCommandEventHandler(TarnvoldeMainFrame::OnWorkerEvent));
    Connect(wxID_ANY, wxID_ANY, wxEVT_CLOSE_WINDOW,
            wxCloseEventHandler(TarnvoldeMainFrame::OnClose));
}

TarnvoldeMainFrame::~TarnvoldeMainFrame()
{
    delete m_progress;
}

void TarnvoldeMainFrame::AcceptDroppedFiles(wxWindow* window)
{
    // Each window takes drops itself (a text field would otherwise insert
    // the file's URL into its text), so each gets a target of its own.
    window->SetDropTarget(new InputDropTarget(this));
    for (wxWindow* child : window->GetChildren())
        AcceptDroppedFiles(child);
}

void TarnvoldeMainFrame::OnButton(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    if (source == m_preset1541Button) {
        ApplyPreset(DISK_D64);
    } else if (source == m_preset1581Button) {
        ApplyPreset(DISK_D81);
    } else if (source == m_goButton) {
        if (!m_inputPicker->GetPath().empty())
            StartJob();
    } else if (source == m_stopButton) {
        StopJob();
    } else if (source == m_quitButton) {
        // The close handler asks about a running job, whichever way the
        // window is closed.
        Close();
    }
}

void TarnvoldeMainFrame::OnFilePickerChanged(wxFileDirPickerEvent& event)
{
    // By default the parts are named after the input file.
    if (event.GetEventObject() == m_inputPicker)
        m_outputPicker->SetPath(m_inputPicker->GetPath());
}

bool TarnvoldeMainFrame::ChooseInput(const wxString& path)
{
    if (m_worker != nullptr)
        return false;
    m_inputPicker->SetPath(path);
    m_outputPicker->SetPath(m_inputPicker->GetPath());
    return true;
}

void TarnvoldeMainFrame::OnWorkerEvent(wxCommandEvent& event)
{
    switch (event.GetInt()) {
    case WORKER_TEXT:
        m_log->AddText(event.GetString());
        break;
    case WORKER_PROGRESS:
        m_progress->Update(event.GetString(),
                           static_cast<double>(event.GetExtraLong()) / WORKER_PROGRESS_SCALE);
        break;
    case WORKER_FATAL:
        ShowFatalAndEnd(event.GetString(), static_cast<int>(event.GetExtraLong()));
        break;
    default:
        EndJob(event.GetExtraLong() != 0);
        break;
    }
}

void TarnvoldeMainFrame::EndJob(bool ready)
{
    // The job-ended event is the worker's last act: the thread has returned
    // or is about to, so the wait is short.
    if (m_worker != nullptr) {
        m_worker->Wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_progress->Finish(ready ? JobProgress::READY
                             : m_stopAsked ? JobProgress::STOPPED : JobProgress::FAILED);
    EnableControls(true);
    if (m_closeAfterJob)
        Destroy();
}

void TarnvoldeMainFrame::OnClose(wxCloseEvent& event)
{
    if (m_worker == nullptr) {
        event.Skip();  // the toolkit destroys the window and the program ends
        return;
    }
    if (!event.CanVeto()) {
        // The system is ending the session and will not wait for the job.
        // The set being written is still in temporary files, which go first,
        // so that the files of the set's names stay as they were; the
        // process then ends without unwinding, which takes no lock the
        // worker may hold.
        output_file_abandon_all();
        EndProcessNow(0);
    }
    if (!m_closeAfterJob &&
        wxMessageBox(_("A job is running. Stop it and quit?"), _("Tarnvolde"),
                     wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES) {
        event.Veto();
        return;
    }
    if (m_worker == nullptr) {
        event.Skip();  // the job ended while the question was open
        return;
    }
    // The window goes once the job has stopped and its end is handled.
    m_closeAfterJob = true;
    StopJob();
    event.Veto();
}

void TarnvoldeMainFrame::ShowFatalAndEnd(const wxString& message, int status)
{
    // The worker is parked and the process cannot go on: the user reads why
    // before the window goes.
    wxMessageBox(wxString::Format(_("The job failed, and Tarnvolde must close:\n\n%s"), message),
                 _("Tarnvolde"), wxOK | wxICON_ERROR, this);
    EndProcessNow(status);
}

void TarnvoldeMainFrame::EndProcessNow(int status)
{
#ifdef _WIN32
    // _exit would still run the DLLs' detach code, which can wait on a lock
    // the worker holds; TerminateProcess stops every thread at once.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    _exit(status);
}

disk_kind TarnvoldeMainFrame::ChosenImages() const
{
    const int chosen = m_diskImageChoice->GetSelection();
    return chosen == wxNOT_FOUND ? DISK_NONE : IMAGE_KINDS[chosen];
}

void TarnvoldeMainFrame::StartJob()
{
    // One job at a time, and a job's ended event is handled before the next
    // job starts.
    if (m_worker != nullptr)
        return;
    m_log->ClearText();
    const part_sizes sizes = {static_cast<uint32_t>(m_firstSizeSlider->GetValue()),
                              static_cast<uint32_t>(m_nextSizeSlider->GetValue())};
    const disk_kind images = ChosenImages();
    // As split refuses it before it crunches: a part that no disk holds.
    std::string misfit;
    if (images != DISK_NONE && !part_sizes_fit_disk(&sizes, images, &misfit)) {
        m_log->AddText(wxString::FromUTF8("Error: " + misfit + "\n"));
        return;
    }
    crunch_settings settings = crunch_settings_default();
    if (m_wideCheckBox->IsChecked())
        crunch_settings_make_wide(&settings);

    EnableControls(false);
    m_stopAsked = false;
    m_progress->Start();
    m_worker = new WorkerThread(this, m_inputPicker->GetPath(), m_outputPicker->GetPath(),
                                sizes.first_kib << 10, sizes.next_kib << 10, settings, images);
    if (m_worker->Create(0) != wxTHREAD_NO_ERROR || m_worker->Run() != wxTHREAD_NO_ERROR) {
        // No job-ended event will come for a thread that never ran.
        delete m_worker;
        m_worker = nullptr;
        m_log->AddText(_("Error: Cannot start a thread for the job\n"));
        m_progress->Finish(JobProgress::FAILED);
        EnableControls(true);
    }
}

void TarnvoldeMainFrame::StopJob()
{
    if (m_worker == nullptr || m_stopAsked)
        return;
    m_stopAsked = true;
    m_worker->Stop();
    m_stopButton->Disable();
    m_progress->Stopping();
}

void TarnvoldeMainFrame::ApplyPreset(disk_kind drive)
{
    const part_sizes sizes = part_sizes_preset(drive);
    m_firstSizeSlider->SetValue(static_cast<int>(sizes.first_kib));
    m_nextSizeSlider->SetValue(static_cast<int>(sizes.next_kib));
    if (ChosenImages() != DISK_NONE)
        m_diskImageChoice->SetSelection(ImageChoiceItem(drive));
}

void TarnvoldeMainFrame::EnableControls(bool enable)
{
    // "Quit" and the log stay usable during a job; "Stop" only then.
    m_preset1541Button->Enable(enable);
    m_preset1581Button->Enable(enable);
    m_inputPicker->Enable(enable);
    m_outputPicker->Enable(enable);
    m_firstSizeSlider->Enable(enable);
    m_nextSizeSlider->Enable(enable);
    m_diskImageChoice->Enable(enable);
    m_wideCheckBox->Enable(enable);
    m_goButton->Enable(enable);
    m_stopButton->Enable(!enable);
}
