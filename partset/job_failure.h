// How the split job reports that it failed. By default the log shows it as
// the window does: "Error: MESSAGE" and "Reason: REASON" (an input that
// cannot be read as "Can't open file "NAME" for input." and its reason). A
// front may take failures instead: the command line writes them on standard
// error as "tarnvolde-cli split: MESSAGE: REASON".
#pragma once

#include <string>

// Receives a failure: `message` starts with a lower-case word (a front may
// put it after a prefix), `reason` is the system's words or empty.
typedef void (*job_failure_handler)(const std::string& message, const std::string& reason);

// Installs the front's handler (none: the log). Set it before the thread
// that runs the job starts.
void job_failure_set_handler(job_failure_handler handler);

// Reports a failure of the job.
void job_fail(const std::string& message, const std::string& reason = std::string());

// Reports an input that cannot be read, as "cannot read NAME".
void job_fail_input(const std::string& path, const std::string& reason);
