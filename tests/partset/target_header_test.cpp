// TVJOIN, the joiner on the C64, keeps its own copy of the part header's
// layout and of the smallest part size (target/joiner/part_header.inc); it
// must read the fields where part_header_encode writes them, and expect of
// a part what the writer makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "part_set.h"
#include "part_sizes.h"
#include "target_source.h"

namespace {

TEST(TargetPartHeader, TheJoinersLayoutIsTheWritersOne)
{
    const std::string text = target_source("joiner/part_header.inc");
    ASSERT_FALSE(text.empty());
    // Fields of distinct bytes, so that an offset off by one shows.
    const part_header written = {0x44332211, 0x6655, 0x77, 0x88};
    uint8_t bytes[PART_HEADER_SIZE];
    part_header_encode(&written, bytes);
    auto at = [&](const char* name) {
        const long offset = target_constant(text, name);
        EXPECT_GE(offset, 0) << name;
        EXPECT_LT(offset, PART_HEADER_SIZE) << name;
        return offset >= 0 && offset < PART_HEADER_SIZE ? offset : 0;
    };
    auto little_endian = [&](long offset, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | bytes[offset + i];
        return value;
    };

    EXPECT_EQ(target_constant(text, "HEADER_SIZE"), PART_HEADER_SIZE);
    EXPECT_EQ(target_constant(text, "MAGIC_SIZE"), static_cast<long>(sizeof PART_MAGIC));
    EXPECT_EQ(target_string(text, "MAGIC_TEXT"), std::string(PART_MAGIC, sizeof PART_MAGIC));
    EXPECT_EQ(memcmp(bytes + at("HEADER_MAGIC"), PART_MAGIC, sizeof PART_MAGIC), 0);
    EXPECT_EQ(little_endian(at("HEADER_LENGTH"), 4), written.input_length);
    EXPECT_EQ(little_endian(at("HEADER_CHECKSUM"), 2), written.checksum);
    EXPECT_EQ(bytes[at("HEADER_INDEX")], written.index);
    EXPECT_EQ(bytes[at("HEADER_COUNT")], written.count);
    EXPECT_EQ(target_constant(text, "PART_SIZE_MIN_KIB"), PART_SIZE_MIN_KIB);
}

}  // namespace
