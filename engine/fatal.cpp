#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "log_channel.h"

static fatal_handler s_handler = nullptr;
static void* s_reserve = nullptr;

static void report_failed_allocation()
{
    fatal_report(255, FATAL_VIA_LOG, "error, out of memory\n");
}

void fatal_set_handler(fatal_handler handler)
{
    s_handler = handler;
    std::set_new_handler(report_failed_allocation);
}

void fatal_keep_reserve(size_t bytes)
{
    // Never written: the block takes address space and, where the system
    // commits memory on allocation, commit charge, but no pages.
    free(s_reserve);
    s_reserve = malloc(bytes);
}

void fatal_report(int status, fatal_channel channel, const char* format, ...)
{
    free(s_reserve);
    s_reserve = nullptr;
    // A buffer of its own, not the heap: memory may be what ran out, and the
    // fatal messages are short.
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (channel == FATAL_VIA_LOG)
        log_printf("%s", message);
    else
        fputs(message, stderr);
    if (s_handler != nullptr)
        s_handler(status, channel, message);
    exit(status);
}
