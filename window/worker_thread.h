// The worker thread of one job, and the log channel's way into the window.
#pragma once

#include <cstdarg>
#include <cstdint>

#include <wx/string.h>
#include <wx/thread.h>

#include "split_job.h"
#include "worker_event.h"

class TarnvoldeMainFrame;

// Runs the split job on its own (joinable) thread and hands everything it
// logs to the window as events. The window owns the object: it creates it for
// one job and deletes it after the job-ended event. The job never asks to
// stop; see TarnvoldeMainFrame::OnClose for how a running job ends early.
class WorkerThread : public wxThread, public SplitJob
{
public:
    // On the GUI thread. Becomes s_currentWorker and routes the log channel
    // to it, before the thread exists.
    WorkerThread(TarnvoldeMainFrame* frame, const wxString& inputPath, const wxString& outputBase,
                 uint32_t firstSize, uint32_t nextSize);
    // On the GUI thread, after the thread has ended.
    ~WorkerThread() override;

    // On the worker thread: formats one message as the log channel does and
    // posts it.
    void VLog(const char* format, va_list args);
    // On the worker thread: posts a text for the log.
    void PostText(const wxString& text);
    // On the worker thread: posts the job-ended event; the last thing a job does.
    void PostDone();
    // On the worker thread: posts a fatal failure's message; the window shows
    // it and ends the process with `status`.
    void PostFatal(int status, const wxString& message);

protected:
    ExitCode Entry() override;

private:
    void Post(WorkerMessageKind kind, const wxString& text, long extra = 0);

    TarnvoldeMainFrame* m_frame;  // not owned
};

// The one worker that exists, or null. Written by the GUI thread only before
// the thread is created and after it has ended; read by the worker.
extern WorkerThread* s_currentWorker;
