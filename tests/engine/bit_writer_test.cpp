// The bit writer: first-written bit at the top of each byte, values least
// significant bit first, raw bytes stored at once, a sentinel in the last byte.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bit_writer.h"
#include "test_support.h"

namespace {

// Runs the operations on an empty buffer and finishes the stream, so each result includes the byte
// with the sentinel. The bytes are copied out before the buffer is released.
std::vector<uint8_t> written(const std::function<void(bit_writer*)>& operations)
{
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    bit_writer writer;
    bit_writer_attach(&writer, &buffer);
    operations(&writer);
    bit_writer_finish(&writer);
    std::vector<uint8_t> bytes = bytes_of(buffer);
    byte_buffer_release(&buffer);
    return bytes;
}

TEST(BitWriter, MixesBitsAndRawBytesInTheStreamOrder)
{
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    bit_writer w;
    bit_writer_attach(&w, &buffer);
    bit_writer_put_bits(&w, 3, 5);
    EXPECT_EQ(buffer.length, 0);
    bit_writer_put_byte(&w, 0x41);
    EXPECT_EQ(bytes_of(buffer), std::vector<uint8_t>{0x41});  // ahead of the pending bits
    // The pending bits 1, 0, 1 and five zeros fill the byte 10100000, which lands behind the raw
    // byte although its first bits were put earlier.
    bit_writer_put_bits(&w, 5, 0);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{0x41, 0xA0}));
    // Unary n is a 1 followed by n zeros. Here 1, 0, 0 stay pending, and finishing puts the
    // sentinel above them: 00001100, or 0x0C.
    bit_writer_put_unary(&w, 2);
    bit_writer_finish(&w);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{0x41, 0xA0, 0x0C}));
    // Finishing leaves the lone sentinel, the state in which no bits are pending.
    EXPECT_EQ(w.bits, 1u);
    byte_buffer_release(&buffer);
}

TEST(BitWriter, PacksBitsAndFinishesWithTheSentinel)
{
    struct Case {
        const char* what;
        std::function<void(bit_writer*)> operations;
        std::vector<uint8_t> bytes;
    };
    // The sentinel sits just above the pending bits. Seven bits of 0x35 go out as 1010110, or
    // 0x56, and the sentinel adds 0x80. When the bits end on a byte boundary, it takes a byte of
    // its own, 0x01.
    const Case cases[] = {
        {"nothing", [](bit_writer*) {}, {0x01}},
        {"count 0", [](bit_writer* w) { bit_writer_put_bits(w, 0, 0x7FFF); }, {0x01}},
        {"eight bits leave at once", [](bit_writer* w) { bit_writer_put_bits(w, 8, 0x0F); }, {0xF0, 0x01}},
        {"seven pending bits", [](bit_writer* w) { bit_writer_put_bits(w, 7, 0x35); }, {0x80 | 0x56}},
        {"only the low bits count", [](bit_writer* w) { bit_writer_put_bits(w, 3, 0x7FF5); }, {0x0D}},
        {"negative value", [](bit_writer* w) { bit_writer_put_bits(w, 3, -3); }, {0x0D}},
        {"sixteen bits", [](bit_writer* w) { bit_writer_put_bits(w, 16, 0x1234); }, {0x2C, 0x48, 0x01}},
        {"unary 0", [](bit_writer* w) { bit_writer_put_unary(w, 0); }, {0x03}},
        {"unary 16", [](bit_writer* w) { bit_writer_put_unary(w, 16); }, {0x80, 0x00, 0x02}},
        {"unary 17", [](bit_writer* w) { bit_writer_put_unary(w, 17); }, {0x80, 0x00, 0x04}},
        {"bits across a raw byte",
         [](bit_writer* w) {
             // The four ones wait while both raw bytes are stored, then join 1, 0, 0, 0 to make
             // 0xF8.
             bit_writer_put_bits(w, 4, 0xF);
             bit_writer_put_byte(w, 0x00);
             bit_writer_put_byte(w, 0x77);
             bit_writer_put_bits(w, 4, 0x1);
         },
         {0x00, 0x77, 0xF8, 0x01}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.operations), c.bytes) << c.what;
}

TEST(BitWriter, PositionCountsStoredBytesOnly)
{
    byte_buffer buffer = buffer_of({9, 9, 9});
    bit_writer w;
    bit_writer_attach(&w, &buffer);
    EXPECT_EQ(bit_writer_position(&w), 3);  // starts at the buffer's length
    bit_writer_put_bits(&w, 7, 0);
    EXPECT_EQ(bit_writer_position(&w), 3);
    bit_writer_put_byte(&w, 0x55);
    EXPECT_EQ(bit_writer_position(&w), 4);
    // Seven zeros and this 1 make 0x01, stored after the raw 0x55.
    bit_writer_put_bits(&w, 1, 1);  // completes a byte of bits
    EXPECT_EQ(bit_writer_position(&w), 5);
    // The bits 1, 0, 0, 0 fill no byte, so the position moves only when finishing stores them
    // under the sentinel as 00011000, or 0x18.
    bit_writer_put_unary(&w, 3);
    EXPECT_EQ(bit_writer_position(&w), 5);
    bit_writer_finish(&w);
    EXPECT_EQ(bit_writer_position(&w), 6);
    EXPECT_EQ(bit_writer_position(&w), byte_buffer_length(&buffer));
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{9, 9, 9, 0x55, 0x01, 0x18}));
    byte_buffer_release(&buffer);
}

}  // namespace
