/*
 * Pending bits sit in one word beneath a sentinel 1 that climbs a place with each bit, so the
 * sentinel's position alone tells how many are waiting and when a byte is complete.
 */
#include "bit_writer.h"

void bit_writer_attach(bit_writer* writer, byte_buffer* target)
{
    writer->bits = 1;
    writer->position = byte_buffer_length(target);
    writer->target = target;
}

void bit_writer_put_byte(bit_writer* writer, uint8_t byte)
{
    byte_buffer_push(writer->target, byte);
    writer->position += 1;
}

void bit_writer_put_bits(bit_writer* writer, int count, int32_t value)
{
    for (int i = 0; i < count; ++i) {
        // Starting from 1, count 3 with value 6 feeds in 0, 1, 1 and gives 2, 5, 11: the sentinel
        // at bit 3 above 011.
        writer->bits = writer->bits * 2 + static_cast<uint32_t>(value & 1);
        value >>= 1;
        if (writer->bits & 0x100) {
            bit_writer_put_byte(writer, static_cast<uint8_t>(writer->bits));
            writer->bits = 1;
        }
    }
}

void bit_writer_put_unary(bit_writer* writer, int n)
{
    bit_writer_put_bits(writer, 1, 1);
    for (int i = 0; i < n; ++i)
        bit_writer_put_bits(writer, 1, 0);
}

int32_t bit_writer_position(const bit_writer* writer)
{
    return writer->position;
}

void bit_writer_finish(bit_writer* writer)
{
    bit_writer_put_byte(writer, static_cast<uint8_t>(writer->bits));
    writer->bits = 1;
}
