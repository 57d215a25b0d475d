// The log channel: the one way the cruncher and the split job report text.
//
// Every message is formatted once, here, with the channel's own bound, and
// handed to whatever sink the running front installed: the window posts it to
// its log area, the command-line front writes it to standard output, tests
// collect it. With no sink installed the text is dropped unformatted.
#pragma once

#include <cstdarg>

// Size of the formatting buffer: at most LOG_BUFFER_SIZE - 2 = 198 characters
// of one message survive, the rest is cut without notice.
enum { LOG_BUFFER_SIZE = 200 };

// A sink receives the format and its arguments; it formats them with
// log_format (so that every front cuts messages the same way) and delivers the
// text. `context` is the pointer given to log_channel_set_sink.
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

// Formats into `buffer` (LOG_BUFFER_SIZE bytes) with a bound of
// LOG_BUFFER_SIZE - 1 bytes, then zeroes the buffer's last byte. Returns
// `buffer`, which then holds at most 198 characters and a terminating zero.
char* log_format(char* buffer, const char* format, va_list args);
