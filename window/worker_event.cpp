#include "worker_event.h"

// Obtained once, during static initialisation, before the application exists.
const wxEventType wxEVT_WORKER_MESSAGE = wxNewEventType();
