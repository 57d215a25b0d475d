/*
 * Keeps an owned byte array that grows by doubling. Append and push both reserve room first, then
 * write at the old length and only then raise it, so growth and its failure are handled in one
 * place. Growth may move the storage, so a pointer returned earlier holds only until the buffer
 * next grows.
 */
#include "byte_buffer.h"
#include "fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void byte_buffer_fail()
{
    fatal_report(1, FATAL_VIA_STDERR, "error, can't reallocate memory\n");
}

void byte_buffer_init(byte_buffer* buffer)
{
    buffer->data = nullptr;
    buffer->length = 0;
    buffer->capacity = 0;
}

void byte_buffer_reserve(byte_buffer* buffer, int32_t need)
{
    // A need beyond the largest power of two that 32-bit doubling can reach
    // is treated like a failed reallocation rather than left to overflow.
    if (need > BYTE_BUFFER_MAX)
        byte_buffer_fail();
    // Doubling 0 would never get anywhere, hence the start at 1: a need of 5 on an empty buffer
    // goes 1, 2, 4, 8.
    int32_t size = buffer->capacity == 0 ? 1 : buffer->capacity;
    while (size < need)
        size *= 2;
    if (buffer->capacity >= size)
        return;
    void* grown = realloc(buffer->data, static_cast<size_t>(size));
    if (grown == nullptr)
        byte_buffer_fail();
    buffer->data = static_cast<uint8_t*>(grown);
    buffer->capacity = size;
}

uint8_t* byte_buffer_append(byte_buffer* buffer, const void* source, int32_t count)
{
    // Compared by subtraction because length + count could itself overflow 32 bits.
    if (count > BYTE_BUFFER_MAX - buffer->length)
        byte_buffer_fail();
    byte_buffer_reserve(buffer, buffer->length + count);
    uint8_t* start = buffer->data + buffer->length;
    // With a count of 0 the source may be null, which memcpy does not permit.
    if (count > 0)
        memcpy(start, source, static_cast<size_t>(count));
    buffer->length += count;
    return start;
}

uint8_t* byte_buffer_push(byte_buffer* buffer, uint8_t byte)
{
    byte_buffer_reserve(buffer, buffer->length + 1);
    uint8_t* slot = buffer->data + buffer->length;
    *slot = byte;
    buffer->length += 1;
    return slot;
}

uint8_t* byte_buffer_data(const byte_buffer* buffer)
{
    return buffer->data;
}

int32_t byte_buffer_length(const byte_buffer* buffer)
{
    return buffer->length;
}

void byte_buffer_release(byte_buffer* buffer)
{
    free(buffer->data);
    byte_buffer_init(buffer);
}
