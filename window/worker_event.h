// The program's own event type: how the worker thread reaches the window.
// Events of this type are wxCommandEvents with id 0; the integer tells the
// kind, the string carries a text for the log.
#pragma once

#include <wx/event.h>

extern const wxEventType wxEVT_WORKER_MESSAGE;

enum WorkerMessageKind {
    WORKER_TEXT = 0,  // the string goes to the log
    WORKER_DONE = 1,  // the job has ended
    WORKER_FATAL = 2, // the cruncher has failed for good: the string tells why,
                      // the extra long holds the process's exit status
};
