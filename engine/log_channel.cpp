/*
 * Forwards each message, still unformatted, to one process-wide sink held in plain statics.
 */
#include "log_channel.h"

#include "text_format.h"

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
    // The sink can read args only once; a second pass needs va_copy.
    s_sink(s_context, format, args);
    va_end(args);
}

std::string log_format(const char* format, va_list args)
{
    return text_format_list(format, args);
}
