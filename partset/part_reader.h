// Reading part files back. Every file is hostile: it is read only when it is
// a regular file, never past the largest part file the writer makes, and is
// checked on its own (a header with the magic, a payload after it) before
// anything trusts it. How the parts fit together is part_joiner.h's concern.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "part_set.h"
#include "part_sizes.h"

enum {
    // The smallest and largest part files the writer makes, header included.
    // The sizes a user chose are not recorded, so a reader allows the
    // largest; every part but the last fills a file of at least the smallest.
    PART_FILE_MIN = PART_SIZE_MIN_KIB << 10,
    PART_FILE_MAX = PART_SIZE_MAX_KIB << 10,
};

// What is wrong with a part, or with the set it is in.
enum part_fault {
    PART_SOUND = 0,
    // A file on its own.
    PART_UNREADABLE,  // not there, a folder or other non-file, or a read error
    PART_TOO_SHORT,   // empty, or shorter than a header
    PART_TOO_LARGE,   // larger than any part file the writer makes
    PART_BAD_MAGIC,   // does not start with PART_MAGIC
    PART_NO_PAYLOAD,  // a header and nothing after it
    // The parts together.
    PART_TOO_MANY,    // more files than any set has parts
    PART_OTHER_SET,   // its input length, checksum, count or size do not fit the others
    PART_SET_TOO_LONG,  // the headers give a longer input than any set holds
    PART_BAD_PLACE,   // a count of 0, or an index not below the count
    PART_DUPLICATE,   // a second part with the same index
    PART_MISSING,     // an index that no part has
    PART_CUT_SHORT,   // a part before the last that is smaller than it must be, or no whole KiB
    // The joined stream.
    PART_STREAM_TRUNCATED,  // the stream ends inside an item
    PART_STREAM_BAD,        // the stream does not decode
    PART_WRONG_LENGTH,      // it decodes to another length than the headers give
    PART_WRONG_CHECKSUM,    // it decodes to data with another checksum
};

// One part file as read.
struct part_file {
    std::string name;            // as the user gave it or as the base made it (a path)
    std::vector<uint8_t> bytes;  // header, then payload; at most PART_FILE_MAX + 1
    part_fault fault;            // PART_SOUND, or what makes the file unusable alone
    std::string problem;          // that fault in words, without the name; empty when sound
    part_header header;          // valid when the file is sound
};

// The parts of one set, in the order they were read.
struct part_set {
    bool by_base;        // found as base.01, base.02, ... rather than named one by one
    std::string base;    // the base when `by_base`
    std::vector<part_file> files;
};

// Checks `file->bytes` on their own, setting the fault, problem and header.
void part_file_inspect(part_file* file);

// Reads and inspects the file `name`. A file that cannot be read comes back
// with PART_UNREADABLE and the system's reason.
part_file part_file_read(const std::string& name);

// Reads base.01 and, when it is sound, base.02 and on up to the largest
// count that the headers read so far give, so that one damaged count is
// outvoted by the others. Parts that do not exist are left out; the joiner
// names them.
void part_set_read_base(part_set* set, const std::string& base);

// Reads the named files, in the given order.
void part_set_read_files(part_set* set, const std::vector<std::string>& names);
