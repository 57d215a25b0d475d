// The part writer: cuts a crunched stream into the part files of one set
// (part_set.h) and, when asked, puts every part into a disk image of its
// own beside it.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "disk_image.h"

struct part_writer {
    // Parts are named after it as part_set_file_name makes them.
    wxString base;
    // Part file sizes in bytes, header included, each more than
    // PART_HEADER_SIZE.
    uint32_t first_size;
    uint32_t next_size;
    // DISK_D64 or DISK_D81 for an image of every part (which must then fit
    // the disk), DISK_NONE for part files only.
    disk_kind images;
};

// Writes `length` bytes of crunched stream as the part set of `writer`, each
// part headed with `input_length` and `checksum`. Logs one line per part
// (and per image). Returns false after the first part that cannot be opened
// or written in full (earlier parts stay complete), or, writing nothing,
// when the stream needs more than PART_SET_MAX parts.
bool part_writer_write(const part_writer* writer, const uint8_t* stream, uint32_t length,
                       uint32_t input_length, uint16_t checksum);
