// The checksum, the header layout and the part names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc16.h"
#include "part_set.h"
#include "test_support.h"

namespace {

// The shift register the byte-at-a-time form must match: polynomial 0x1021,
// most significant bit first.
uint16_t crc16_bitwise(uint16_t crc, uint8_t byte)
{
    // The byte enters at the top of the register, in bits 8 to 15.
    crc ^= static_cast<uint16_t>(byte << 8);
    // Shifts one bit out at a time and folds the polynomial in when that bit was set. From
    // register 0 and byte 0x01 the value starts as 0x0100, reaches 0x8000 after seven shifts, and
    // the eighth gives 0x1021. The cast drops the bit that leaves the 16 bits.
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
}

TEST(Crc16, CheckValues)
{
    // The empty text gives the start value of the register, 0xFFFF, unchanged.
    const struct {
        std::string text;
        uint16_t crc;
    } cases[] = {
        {"123456789", 0x29B1},
        {"abc", 0x514A},
        {"", 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(crc16_of(reinterpret_cast<const uint8_t*>(c.text.data()),
                           static_cast<uint32_t>(c.text.size())),
                  c.crc);
    }
}

TEST(Crc16, EveryRegisterValueStepsLikeTheShiftRegister)
{
    const std::vector<uint8_t> bytes = random_bytes(65536, 11);
    // The counter is wider than the register, since a 16 bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t crc = 0; crc <= 0xFFFF; ++crc) {
        const uint8_t byte = bytes[crc];
        // An ASSERT, so that a broken step is reported once and not up to 65536 times.
        ASSERT_EQ(crc16_update(static_cast<uint16_t>(crc), byte),
                  crc16_bitwise(static_cast<uint16_t>(crc), byte))
            << "crc " << crc << ", byte " << int(byte);
    }
}

TEST(PartHeader, IsLittleEndianAfterTheMagic)
{
    const part_header header = {0x01020304, 0x514A, 7, 9};
    uint8_t bytes[PART_HEADER_SIZE];
    part_header_encode(&header, bytes);
    // The length 0x01020304 is stored as 04 03 02 01 and the checksum 0x514A as 4A 51. The index
    // stays counted from 0 in the header.
    const std::vector<uint8_t> expected = {'t',  'a',  'r',  'n',  'v',  'o',  'l', 'd',
                                           0x04, 0x03, 0x02, 0x01, 0x4A, 0x51, 7,   9};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + PART_HEADER_SIZE), expected);
}

TEST(PartSet, FileNamesAppendTwoLowerCaseHexDigits)
{
    // The number in a name is the index plus 1: index 9 gives 0a and 254 gives ff, the last that
    // fits two digits. An extension in the base is kept, not replaced.
    const struct {
        const char* base;
        uint32_t index;
        const char* name;
    } cases[] = {
        {"game", 0, "game.01"},
        {"game", 9, "game.0a"},
        {"game", 15, "game.10"},
        {"game", 254, "game.ff"},
        {"disk/game.prg", 1, "disk/game.prg.02"},
        {"", 0, ".01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(part_set_file_name(c.base, c.index), c.name) << c.base << " " << c.index;
}

}  // namespace
