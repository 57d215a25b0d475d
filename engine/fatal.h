// Fatal failures: an exhausted resource or a broken invariant ends the
// process at once. The message goes where the cruncher's callers expect it
// (the log channel, or standard error for a byte buffer that cannot grow),
// and then to the running front, so that the user sees it even when the
// log's own copy cannot be shown any more: the command-line front writes it
// on standard error, the window shows it before the process ends.
#pragma once

#include <cstddef>

enum fatal_channel { FATAL_VIA_LOG, FATAL_VIA_STDERR };

// Receives the message once it has gone out on its channel. A handler may
// return (the process then exits with the status) or end the process itself.
typedef void (*fatal_handler)(int status, fatal_channel channel, const char* message);

// Installs the front's handler (none: only the channel carries the message).
// Set it before the thread that crunches starts. From then on, an allocation
// by `new` that fails (the containers of the optimiser, the list build) is
// reported as "error, out of memory" like any other fatal failure instead of
// unwinding the crunching thread without a word.
void fatal_set_handler(fatal_handler handler);

// Keeps `bytes` of address space in reserve, given back as the first step of
// every fatal report: when memory has run out, the message can still be
// formatted, logged and shown (the window needs memory to show it).
void fatal_keep_reserve(size_t bytes);

// Formats the message (printf-style, at most 511 characters),
// sends it on `channel`, hands it to the handler and ends the process with
// `status`.
[[noreturn]] void fatal_report(int status, fatal_channel channel, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
