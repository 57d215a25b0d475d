#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool fatal_message_is_out_of_memory(const char* message)
{
    // The cruncher's fixed texts for memory it could not get.
    return strstr(message, "out of memory") != nullptr || strstr(message, "can't reallocate") != nullptr ||
           strstr(message, "can't allocate") != nullptr;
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
    // A front's handler tells its user itself; standard error gets the bare
    // message only when there is none.
    if (channel == FATAL_VIA_LOG)
        log_printf("%s", message);
    else if (s_handler == nullptr)
        fputs(message, stderr);
    if (s_handler != nullptr)
        s_handler(status, channel, message);
    exit(status);
}
