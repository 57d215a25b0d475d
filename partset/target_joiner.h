// TVJOIN, the joiner program for the C64 (target/joiner), as split puts it
// onto the first disk of a set: with the set's base name, part count and
// output name preset, so that on the C64 RUN needs only RETURN.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Its name on the disk.
extern const char* const TARGET_JOINER_NAME;

// The program file (load address first) with the presets: `base` and
// `output` as disk_image_name makes names, cut to 13 and 16 characters.
std::vector<uint8_t> target_joiner_program(const std::string& base, uint32_t part_count,
                                           const std::string& output);
