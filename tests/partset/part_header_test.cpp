// Reading a part header back from its bytes.
#include <gtest/gtest.h>

#include "part_set.h"

namespace {

TEST(PartHeaderDecode, ReadsBackEveryFieldTheWriterEncodes)
{
    // The values reach both ends of the fields, and 0x01020304 has four different bytes, so a
    // swapped byte order would show. Index 255 with count 0 must decode too: decoding does not
    // judge whether an index fits its count.
    const part_header cases[] = {
        {0, 0xFFFF, 0, 1},
        {0x01020304, 0x514A, 7, 9},
        {0xFFFFFFFF, 0x0000, 254, 255},
        {0x80000000, 0x8001, 255, 0},
    };
    for (const part_header& written : cases) {
        uint8_t bytes[PART_HEADER_SIZE];
        part_header_encode(&written, bytes);
        // These start values differ from the fields of each case, so a field the decoder leaves
        // unset cannot pass.
        part_header read = {1, 2, 3, 4};
        ASSERT_TRUE(part_header_decode(bytes, &read));
        EXPECT_EQ(read.input_length, written.input_length);
        EXPECT_EQ(read.checksum, written.checksum);
        EXPECT_EQ(read.index, written.index);
        EXPECT_EQ(read.count, written.count);
    }
}

TEST(PartHeaderDecode, RefusesAnyChangeToTheMagicAndLeavesTheHeaderAlone)
{
    const part_header written = {1234, 0xBEEF, 1, 3};
    for (int offset = 0; offset < 8; ++offset) {
        // 0x20 flips the case of a letter, 't' to 'T', which a comparison that ignores case would
        // let through.
        for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x20}, uint8_t{0x80}}) {
            uint8_t bytes[PART_HEADER_SIZE];
            part_header_encode(&written, bytes);
            bytes[offset] ^= mask;
            part_header read = {5, 6, 7, 8};
            EXPECT_FALSE(part_header_decode(bytes, &read)) << "byte " << offset << " ^ " << int(mask);
            EXPECT_EQ(read.input_length, 5u);
            EXPECT_EQ(read.checksum, 6);
            EXPECT_EQ(read.index, 7);
            EXPECT_EQ(read.count, 8);
        }
    }
}

}  // namespace
