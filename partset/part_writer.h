// The part writer: cuts a crunched stream into the part files of one set
// (part_set.h) and, when asked, puts every part into a disk image of its
// own beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk_image.h"

struct part_writer {
    // Parts are named after it as part_set_file_name makes them (a path as
    // file_system.h takes it).
    std::string base;
    // Part file sizes in bytes, header included, each more than
    // PART_HEADER_SIZE.
    uint32_t first_size;
    uint32_t next_size;
    // DISK_D64 or DISK_D81 for an image of every part (which must then fit
    // the disk), DISK_NONE for part files only.
    disk_kind images;
    // Called before part `index` of `count` is written (and once more with
    // `index` equal to `count` when all are): how far the set has got, and
    // whether to go on. Returning false drops the set being written, as a
    // failure does, with nothing logged. Null: always go on.
    bool (*before_part)(void* context, uint32_t index, uint32_t count) = nullptr;
    void* context = nullptr;
};

// Writes `length` bytes of crunched stream as the part set of `writer`, each
// part headed with `input_length` and `checksum`. Logs one line per part
// (and per image) in index order, naming its final file. The set is written
// as a whole or not at all: every file goes to a temporary file first, and
// only when all are complete do they replace the files of those names.
// Afterwards what an earlier set with the same base leaves that this one
// does not replace is removed, each logged: parts with a higher index, and
// disk images of a kind this set does not write or of a higher index; a
// signal meanwhile ends the process only once that is done. Returns false,
// with an error logged and the files of those names as they were, when a
// file cannot be written or the stream needs more than PART_SET_MAX parts;
// also when a part of an earlier set cannot be removed, and when
// `before_part` says to stop.
bool part_writer_write(const part_writer* writer, const uint8_t* stream, uint32_t length,
                       uint32_t input_length, uint16_t checksum);

// Removes the temporary files that a run with the same base left when it was
// killed before it could (NAME.NN.tarnvolde-XXXXXX and those of images),
// logging each: they would make the set look as if it had more files.
void part_writer_remove_leftovers(const part_writer* writer);

// Every name that part_writer_write may write or remove: the parts of the
// largest set, and their images when `writer` makes images.
std::vector<std::string> part_writer_names(const part_writer* writer);
