#include "file_reader.h"

#include <cerrno>
#include <cstdio>

#include "log_channel.h"

int read_whole_file(const char* path, byte_buffer* buffer)
{
    const int32_t old_length = byte_buffer_length(buffer);
    FILE* file = fopen(path, "rb");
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
