#include "file_reader.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <string>

#include <windows.h>
#endif

#include "log_channel.h"

namespace {

FILE* open_for_reading(const char* path)
{
#ifdef _WIN32
    // Paths are UTF-8 on Windows; the narrow fopen would read them in the
    // ANSI code page, which cannot spell every name.
    const int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], size);
    return _wfopen(wide.c_str(), L"rb");
#else
    return fopen(path, "rb");
#endif
}

}  // namespace

int read_whole_file(const char* path, byte_buffer* buffer)
{
    const int32_t old_length = byte_buffer_length(buffer);
    FILE* file = open_for_reading(path);
    int reason = errno;
    if (file != nullptr) {
        uint8_t block[1024];
        size_t got;
        // A short read is the end of the file only when no error occurred;
        // a read error (a directory opens here, then fails to read) must not
        // pass as a shorter input, nor grow the buffer with its empty block.
        bool failed = false;
        do {
            got = fread(block, 1, sizeof block, file);
            failed = ferror(file) != 0;
            reason = errno;
            if (failed)
                break;
            byte_buffer_append(buffer, block, static_cast<int32_t>(got));
        } while (got == sizeof block);
        fclose(file);
        if (!failed)
            return 0;
        buffer->length = old_length;
    }
    log_printf("Can't open file \"%s\" for input.\n", path);
    errno = reason;
    return 1;
}
