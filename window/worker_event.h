// The program's own event type: how the worker thread reaches the window.
// Events of this type are wxCommandEvents with id 0; the integer tells the
// kind, the string carries a text, the extra long a number.
#pragma once

#include <wx/event.h>

extern const wxEventType wxEVT_WORKER_MESSAGE;

enum WorkerMessageKind {
    WORKER_TEXT = 0,      // the string goes to the log
    WORKER_DONE = 1,      // the job has ended; the extra long is 1 when it ended with "READY."
    WORKER_FATAL = 2,     // the cruncher has failed for good: the string tells why,
                          // the extra long holds the process's exit status
    WORKER_PROGRESS = 3,  // the string names the job's current step, the extra long
                          // says how far it has got, in WORKER_PROGRESS_SCALE parts
};

enum { WORKER_PROGRESS_SCALE = 1000000 };
