// The part file set: the 16-byte header every part starts with, how a
// crunched stream is cut into parts, and how the parts are named. The writer
// and any reader of a set share these.
//
// Header, all numbers little-endian:
//   0  8  magic "tarnvold" (no terminator)
//   8  4  length of the whole input file in bytes
//  12  2  checksum of the whole input file (crc16.h)
//  14  1  index of this part, from 0
//  15  1  number of parts in the set
// The payloads of parts 0, 1, ... joined in index order are the stream.
#pragma once

#include <cstdint>
#include <string>

enum {
    PART_HEADER_SIZE = 16,
    // Index and count are single bytes and the suffix has two hex digits.
    PART_SET_MAX = 255,
};

extern const char PART_MAGIC[8];

struct part_header {
    uint32_t input_length;
    uint16_t checksum;
    uint8_t index;
    uint8_t count;
};

// Writes the header's 16 bytes to `bytes`.
void part_header_encode(const part_header* header, uint8_t* bytes);

// Reads a header from the 16 bytes at `bytes`. Returns false, leaving
// `header` as it was, when they do not start with PART_MAGIC. Any index and
// count are returned as they stand; whether they fit a set is the reader's
// question.
bool part_header_decode(const uint8_t* bytes, part_header* header);

// The number of part files a stream of `length` bytes needs when the first
// part file holds `first_size` bytes and every later one `next_size` (both
// header included, both more than PART_HEADER_SIZE). May exceed PART_SET_MAX;
// the caller decides what to do with a set that big.
uint32_t part_set_count(uint32_t length, uint32_t first_size, uint32_t next_size);

// The most payload bytes part `index` carries: the file size less the header.
uint32_t part_set_capacity(uint32_t index, uint32_t first_size, uint32_t next_size);

// The file name of part `index` (from 0): `base` with ".01", ".02", ...,
// ".09", ".0a", ..., ".0f", ".10", ..., ".ff" (two lower-case hex digits)
// appended as it is (no extension of the base is replaced). Names are paths
// as file_system.h takes them.
std::string part_set_file_name(const std::string& base, uint32_t index);

// The suffix's format, ".%02x", passes through `lookup` when one is set, so
// that a front with a translation catalogue could rename parts; the window
// sets its toolkit's lookup. Set it before any thread names parts.
typedef std::string (*part_name_lookup)(const char* format);
void part_set_set_name_lookup(part_name_lookup lookup);
