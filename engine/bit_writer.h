// Appends bits, unary codes and raw bytes to a byte buffer in the stream's
// bit order: within a byte of bits the first-written bit is bit 7; values go
// least significant bit first; raw bytes enter the buffer at once while bits
// collect until eight are pending. The finished stream is read reversed.
#pragma once

#include <cstdint>

#include "byte_buffer.h"

struct bit_writer {
    uint32_t bits;     // pending bits below a sentinel 1 bit; 1 when none pending
    int32_t position;  // index of the next byte in `target` (== its length)
    byte_buffer* target;
};

void bit_writer_attach(bit_writer* writer, byte_buffer* target);

// One whole byte, now; pending bits stay pending.
void bit_writer_put_byte(bit_writer* writer, uint8_t byte);

// The `count` (0 to 16) lowest bits of `value`, least significant first.
void bit_writer_put_bits(bit_writer* writer, int count, int32_t value);

// A 1 bit followed by `n` 0 bits.
void bit_writer_put_unary(bit_writer* writer, int n);

// Bytes stored so far; pending bits do not count.
int32_t bit_writer_position(const bit_writer* writer);

// Stores the last byte: the pending bits in its low bits, the earliest
// highest, with the sentinel 1 above them (0x01 when nothing is pending).
void bit_writer_finish(bit_writer* writer);
