/*
 * Formats a fatal message once, writes it to the log or stderr, then passes it to an optional
 * handler before exiting.
 */
#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "log_channel.h"

static fatal_handler s_handler = nullptr;

void fatal_set_handler(fatal_handler handler)
{
    s_handler = handler;
}

void fatal_report(int status, fatal_channel channel, const char* format, ...)
{
    char message[LOG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    log_format(message, format, args);
    va_end(args);
    if (channel == FATAL_VIA_LOG)
        log_printf("%s", message);
    else
        fputs(message, stderr);
    // The message is already out here; a handler that returns still reaches the exit.
    if (s_handler != nullptr)
        s_handler(status, channel, message);
    exit(status);
}
