// Loads a whole file into a byte buffer.
#pragma once

#include "byte_buffer.h"

// Appends the whole content of the file at `path` to `buffer`. Returns 0 on
// success. Returns 1 when the file cannot be opened or read to its end (a
// read error, or a directory): then "Can't open file \"<path>\" for input.\n"
// goes to the log channel, the buffer is left as it was, and errno says why.
int read_whole_file(const char* path, byte_buffer* buffer);
