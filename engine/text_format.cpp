/*
 * Formats into a stack buffer, then again into a string of the measured size if the text did not
 * fit.
 */
#include "text_format.h"

#include <cstdio>

std::string text_format_list(const char* format, va_list args)
{
    char small[256];
    va_list again;
    // The first vsnprintf consumes args, so a second pass needs this copy.
    va_copy(again, args);
    const int length = vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return std::string();
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<size_t>(length));
    }
    // Room for the terminating null, which resize drops: 256 characters need 257.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string text_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = text_format_list(format, args);
    va_end(args);
    return text;
}
