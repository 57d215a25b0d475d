#include "worker_thread.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fatal.h"
#include "file_system.h"
#include "log_channel.h"
#include "main_frame.h"

namespace {

// The worker that exists, or null, for the fatal handler, which the cruncher
// calls without a context. Written by the GUI thread only before the thread
// is created and after it has ended; read by the worker.
WorkerThread* s_currentWorker = nullptr;

// The log channel's sink in the window program: every message of the job and
// of the cruncher goes to the worker whose job runs.
void LogToWorker(void* worker, const char* format, va_list args)
{
    static_cast<WorkerThread*>(worker)->VLog(format, args);
}

void ProgressToWorker(void* worker, const char* phase, int64_t done, int64_t total)
{
    static_cast<WorkerThread*>(worker)->PostProgress(phase, done, total);
}

// The cruncher's fatal failures in the window program: the message has gone
// to the log (or to standard error, which the user does not see), but the
// process must end before the queued text could be shown. So the window is
// told, shows the message and ends the process itself, and this thread
// waits for that. Temporary part files go first.
void ReportFatalToWindow(int status, fatal_channel channel, const char* message)
{
    if (s_currentWorker == nullptr)
        return;
    output_file_abandon_all();
    // Memory ran out in the window's own thread: it cannot wait for itself,
    // so the message goes to standard error and the process ends here.
    if (wxThread::IsMain()) {
        fputs(message, stderr);
        _exit(status);
    }
    const wxString text(message, wxConvFile);
    if (channel == FATAL_VIA_STDERR)
        s_currentWorker->PostText(text);
    s_currentWorker->PostFatal(status, text);
    for (;;)
        wxThread::Sleep(1000);
}

// A picker's path as the split library takes it: UTF-8 on Windows, and
// elsewhere the bytes of the file system's encoding, which the toolkit's
// file-name conversion gives back as the picker got them.
std::string LibraryPath(const wxString& path)
{
#ifdef _WIN32
    return std::string(path.utf8_str());
#else
    return std::string(path.fn_str());
#endif
}

}  // namespace

WorkerThread::WorkerThread(TarnvoldeMainFrame* frame, const wxString& inputPath,
                           const wxString& outputBase, uint32_t firstSize, uint32_t nextSize,
                           const crunch_settings& settings, disk_kind images)
    : wxThread(wxTHREAD_JOINABLE),
      m_frame(frame),
      m_job(LibraryPath(inputPath), LibraryPath(outputBase), firstSize, nextSize, settings, images)
{
    s_currentWorker = this;
    log_channel_set_sink(LogToWorker, this);
    m_job.SetProgress(ProgressToWorker, this);
    fatal_set_handler(ReportFatalToWindow);
    // Enough to post the message and for the window to show it, when the
    // job has taken all the memory there was.
    fatal_keep_reserve(size_t{16} << 20);
}

WorkerThread::~WorkerThread()
{
    log_channel_set_sink(nullptr, nullptr);
    s_currentWorker = nullptr;
}

void WorkerThread::Stop()
{
    m_job.Stop();
}

wxThread::ExitCode WorkerThread::Entry()
{
    PostDone(m_job.Execute());
    return nullptr;
}

void WorkerThread::VLog(const char* format, va_list args)
{
    const std::string text = log_format(format, args);
#ifdef _WIN32
    // The paths in the job's lines are UTF-8 on Windows; a byte that is no
    // UTF-8 becomes a stand-in, not an empty message.
    static const wxMBConvUTF8 utf8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    PostText(wxString(text.c_str(), utf8));
#else
    // The paths in the job's lines are in the file system's encoding.
    PostText(wxString(text.c_str(), wxConvFile));
#endif
}

void WorkerThread::PostText(const wxString& text)
{
    Post(WORKER_TEXT, text);
}

void WorkerThread::PostProgress(const char* phase, int64_t done, int64_t total)
{
    // The cruncher reports a few hundred times a step, which in a short
    // step would be events faster than the window needs them: on Windows
    // they would even keep the user's clicks (on "Stop") waiting.
    const long POST_EVERY_MS = 100;
    if (m_postedPhase == phase && done < total && m_sincePosted.Time() < POST_EVERY_MS)
        return;
    m_postedPhase = phase;
    m_sincePosted.Start();
    const long scaled = total > 0 ? static_cast<long>(done * WORKER_PROGRESS_SCALE / total) : 0;
    Post(WORKER_PROGRESS, wxString::FromUTF8(phase), scaled);
}

void WorkerThread::PostDone(bool ready)
{
    Post(WORKER_DONE, wxEmptyString, ready ? 1 : 0);
}

void WorkerThread::PostFatal(int status, const wxString& message)
{
    Post(WORKER_FATAL, message, status);
}

void WorkerThread::Post(WorkerMessageKind kind, const wxString& text, long extra)
{
    // The event is queued as it is, not copied, and its string is a deep
    // copy: once queued, nothing of it is shared with this thread, so the GUI
    // thread may use and free it while the worker goes on.
    wxCommandEvent* event = new wxCommandEvent(wxEVT_WORKER_MESSAGE, 0);
    event->SetInt(kind);
    event->SetExtraLong(extra);
    event->SetString(text.Clone());
    wxQueueEvent(m_frame, event);
}
