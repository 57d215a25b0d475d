#include "log_channel.h"

#include <cstdio>

namespace {
log_sink s_sink = nullptr;
void* s_context = nullptr;
}  // namespace

void log_channel_set_sink(log_sink sink, void* context)
{
    s_sink = sink;
    s_context = context;
}

void log_printf(const char* format, ...)
{
    if (s_sink == nullptr)
        return;
    va_list args;
    va_start(args, format);
    s_sink(s_context, format, args);
    va_end(args);
}

char* log_format(char* buffer, const char* format, va_list args)
{
    // The bound is one below the buffer's size and the last byte is zeroed
    // separately: 198 characters survive, not 199.
    vsnprintf(buffer, LOG_BUFFER_SIZE - 1, format, args);
    buffer[LOG_BUFFER_SIZE - 1] = 0;
    return buffer;
}
