/*
 * Packs and unpacks the header at the start of a part, and works out how many parts an input
 * needs, what each can carry and what each is called. Sizes passed in include the header.
 */
#include "part_set.h"

#include "text_format.h"

namespace {
part_name_lookup s_name_lookup = nullptr;
}  // namespace

const char PART_MAGIC[8] = {'t', 'a', 'r', 'n', 'v', 'o', 'l', 'd'};

void part_header_encode(const part_header* header, uint8_t* bytes)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(PART_MAGIC[i]);
    // Low byte first on every host: 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<uint8_t>(header->input_length >> (8 * i));
    bytes[12] = static_cast<uint8_t>(header->checksum);
    bytes[13] = static_cast<uint8_t>(header->checksum >> 8);
    bytes[14] = header->index;
    bytes[15] = header->count;
}

bool part_header_decode(const uint8_t* bytes, part_header* header)
{
    for (int i = 0; i < 8; ++i) {
        // A mismatch returns before `header` is written to.
        if (bytes[i] != static_cast<uint8_t>(PART_MAGIC[i]))
            return false;
    }
    uint32_t input_length = 0;
    for (int i = 3; i >= 0; --i)
        input_length = (input_length << 8) | bytes[8 + i];
    header->input_length = input_length;
    header->checksum = static_cast<uint16_t>(bytes[12] | (bytes[13] << 8));
    header->index = bytes[14];
    header->count = bytes[15];
    return true;
}

uint32_t part_set_count(uint32_t length, uint32_t first_size, uint32_t next_size)
{
    // Empty input still makes one part. With sizes 1024 and 2048, 1009 bytes exceed the first
    // payload of 1008, and 2032 / 2032 + 1 gives 2.
    if (length <= first_size - PART_HEADER_SIZE)
        return 1;
    // 1 + ceil((length - first payload) / next payload), in unsigned 32 bits.
    return (next_size - 1 - first_size + length) / (next_size - PART_HEADER_SIZE) + 1;
}

uint32_t part_set_capacity(uint32_t index, uint32_t first_size, uint32_t next_size)
{
    return (index == 0 ? first_size : next_size) - PART_HEADER_SIZE;
}

std::string part_set_file_name(const std::string& base, uint32_t index)
{
    static const char FORMAT[] = ".%02x";
    const std::string format = s_name_lookup != nullptr ? s_name_lookup(FORMAT) : FORMAT;
    // Suffixes count from 1 in hex, so index 9 gives ".0a"; a looked-up format must still take one
    // unsigned argument.
    return base + text_format(format.c_str(), index + 1);
}

void part_set_set_name_lookup(part_name_lookup lookup)
{
    s_name_lookup = lookup;
}
