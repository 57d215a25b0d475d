// The log channel: the one way the cruncher and the split job report text.
//
// Every message is formatted once, here, with the channel's own bound, and
// handed to whatever sink the running front installed: the window posts it to
// its log area, the command-line front writes it to standard output, tests
// collect it. With no sink installed the text is dropped unformatted.
#pragma once

#include <cstdarg>
#include <string>

// A sink receives the format and its arguments; it formats them with
// log_format (so that every front formats messages the same way) and delivers
// the text. `context` is the pointer given to log_channel_set_sink.
typedef void (*log_sink)(void* context, const char* format, va_list args);

// Installs the sink (none: drop every message). Not thread-safe: set it before
// the thread that logs starts.
void log_channel_set_sink(log_sink sink, void* context);

// printf-style formatting of one message, handed to the sink. Callers write
// their own line feeds. Never fails.
void log_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Formats one message whole, however long: a line that names a long path
// keeps its end.
std::string log_format(const char* format, va_list args);
