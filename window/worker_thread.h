// The worker thread of one job, and the log channel's way into the window.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include <wx/stopwatch.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "split_job.h"
#include "worker_event.h"

class TarnvoldeMainFrame;

// Runs one split job on its own (joinable) thread and hands everything it
// logs, and how far it has got, to the window as events. The window owns the
// object: it creates it for one job and deletes it after the job-ended event.
class WorkerThread : public wxThread
{
public:
    // On the GUI thread. Routes the log channel to this worker, before the
    // thread exists. The paths are the pickers' own; sizes are in bytes.
    WorkerThread(TarnvoldeMainFrame* frame, const wxString& inputPath, const wxString& outputBase,
                 uint32_t firstSize, uint32_t nextSize,
                 const crunch_settings& settings = crunch_settings_default(),
                 disk_kind images = DISK_NONE);
    // On the GUI thread, after the thread has ended.
    ~WorkerThread() override;

    // On any thread: asks the job to stop at its next safe point; it then
    // ends, logging "Stopped.", with the files of the set's names as they
    // were, and posts the job-ended event as always.
    void Stop();

    // On the worker thread: formats one message as the log channel does and
    // posts it.
    void VLog(const char* format, va_list args);
    // On the worker thread: posts a text for the log.
    void PostText(const wxString& text);
    // On the worker thread: posts how far the job's step `phase` has got,
    // when the step is new, complete, or the last post is a tenth of a
    // second old.
    void PostProgress(const char* phase, int64_t done, int64_t total);
    // On the worker thread: posts the job-ended event; the last thing a job
    // does.
    void PostDone(bool ready);
    // On the worker thread: posts a fatal failure's message; the window shows
    // it and ends the process with `status`.
    void PostFatal(int status, const wxString& message);

protected:
    ExitCode Entry() override;

private:
    void Post(WorkerMessageKind kind, const wxString& text, long extra = 0);

    TarnvoldeMainFrame* m_frame;  // not owned
    SplitJob m_job;
    // The step of the last progress post and the time since; the worker's.
    std::string m_postedPhase;
    wxStopWatch m_sincePosted;
};
