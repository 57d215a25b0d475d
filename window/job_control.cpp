// Job control: the window's handlers, starting a job on a worker thread and
// giving the controls back when it has ended.
#include <unistd.h>

#include <wx/intl.h>
#include <wx/msgdlg.h>
#ifdef _WIN32
#include <wx/msw/wrapwin.h>
#endif

#include "file_system.h"
#include "main_frame.h"
#include "part_sizes.h"
#include "worker_event.h"
#include "worker_thread.h"

void TarnvoldeMainFrame::OnButton(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    if (source == m_preset1541Button) {
        SetSizes(part_sizes_preset(DISK_D64));
    } else if (source == m_preset1581Button) {
        SetSizes(part_sizes_preset(DISK_D81));
    } else if (source == m_goButton) {
        if (!m_inputPicker->GetPath().empty())
            StartJob();
    } else if (source == m_quitButton) {
        // A running job is ended by the close handler, whichever way the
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

void TarnvoldeMainFrame::OnWorkerEvent(wxCommandEvent& event)
{
    if (event.GetInt() == WORKER_TEXT) {
        m_log->AppendText(event.GetString());
        return;
    }
    if (event.GetInt() == WORKER_FATAL) {
        ShowFatalAndEnd(event.GetString(), static_cast<int>(event.GetExtraLong()));
        return;
    }
    // The job-ended event is the worker's last act: the thread has returned
    // or is about to, so the wait is short.
    if (m_worker != nullptr) {
        m_worker->Wait();
        delete m_worker;
        m_worker = nullptr;
    }
    EnableControls(true);
}

void TarnvoldeMainFrame::OnClose(wxCloseEvent& event)
{
    if (m_worker == nullptr) {
        event.Skip();  // the toolkit destroys the window and the program ends
        return;
    }
    // A job is running (or has ended and its last event is still queued).
    // The job never checks for a stop request, and a thread ended from
    // outside (wxThread::Kill) may die holding the allocator's lock or the
    // event queue's lock, on which the window's destruction and the
    // process's normal exit would then hang; the worker also keeps posting
    // to this window. So the process ends right here, without unwinding:
    // _exit runs no handler, destructor or stdio flush and takes no lock in
    // this process, and the kernel stops the worker together with it. The
    // set being written is still in temporary files, which go first, so
    // that the files of the set's names stay as they were (or, when the set
    // is being put in place, all become the new set's).
    output_file_abandon_all();
    EndProcessNow(0);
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

void TarnvoldeMainFrame::StartJob()
{
    // One job at a time, and a job's ended event is handled before the next
    // job starts: the cruncher's working stores and s_currentWorker are
    // process-wide.
    if (m_worker != nullptr)
        return;
    EnableControls(false);
    m_log->SetValue(wxEmptyString);
    const wxString inputPath = m_inputPicker->GetPath();
    const wxString outputBase = m_outputPicker->GetPath();
    const uint32_t firstSize = static_cast<uint32_t>(m_firstSizeSlider->GetValue()) << 10;
    const uint32_t nextSize = static_cast<uint32_t>(m_nextSizeSlider->GetValue()) << 10;
    m_worker = new WorkerThread(this, inputPath, outputBase, firstSize, nextSize);
    if (m_worker->Create(0) != wxTHREAD_NO_ERROR || m_worker->Run() != wxTHREAD_NO_ERROR) {
        // No job-ended event will come for a thread that never ran.
        delete m_worker;
        m_worker = nullptr;
        m_log->AppendText(_("Error: Cannot start a thread for the job\n"));
        EnableControls(true);
    }
}

void TarnvoldeMainFrame::SetSizes(const part_sizes& sizes)
{
    m_firstSizeSlider->SetValue(static_cast<int>(sizes.first_kib));
    m_nextSizeSlider->SetValue(static_cast<int>(sizes.next_kib));
}

void TarnvoldeMainFrame::EnableControls(bool enable)
{
    // "Quit" and the log stay usable during a job.
    m_preset1541Button->Enable(enable);
    m_preset1581Button->Enable(enable);
    m_inputPicker->Enable(enable);
    m_outputPicker->Enable(enable);
    m_firstSizeSlider->Enable(enable);
    m_nextSizeSlider->Enable(enable);
    m_goButton->Enable(enable);
}
