// Shared by the tests of reading and joining part sets: real sets written by
// the split job, and sets cut by hand.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "part_reader.h"

using PartFiles = std::vector<std::vector<uint8_t>>;

struct SampleSet {
    std::vector<uint8_t> input;
    PartFiles parts;  // the part files' bytes, .01 first
};

// Written once by the split job with 50 KiB part files: 200000 bytes, mostly
// random and the rest near-copies, in four parts.
const SampleSet& four_part_set();

// Another input of 60000 bytes in two parts, to mix with the first.
const SampleSet& two_part_set();

// The crunched stream a set's payloads make.
std::vector<uint8_t> stream_of(const PartFiles& parts);

// Part files cut from `stream` by hand: payloads of the given sizes and one
// more with the rest, each headed by `header` with its index and the count.
PartFiles cut_stream(const std::vector<uint8_t>& stream, const std::vector<size_t>& payloads,
                     part_header header);

// A set of parts held in memory, named set.01, set.02, ... in the given order
// as if named one by one.
part_set memory_set(const PartFiles& parts);

// Writes the parts as base.01, base.02, ...
void write_part_set(const std::string& base, const PartFiles& parts);

void flip_byte(const std::string& path, size_t offset, uint8_t mask);
void cut_file(const std::string& path, off_t size);
