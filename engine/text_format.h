// printf-style formatting into a std::string of any length: log lines and
// the part-set library's messages name files, whose paths have no bound.
#pragma once

#include <cstdarg>
#include <string>

std::string text_format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same with the arguments as a va_list, which it leaves unused.
std::string text_format_list(const char* format, va_list args);
