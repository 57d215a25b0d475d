// Growable byte array: the input file and the crunched stream live in one.
#pragma once

#include <cstdint>

struct byte_buffer {
    uint8_t* data;     // owned; null until the first growth
    int32_t length;    // bytes in use
    int32_t capacity;  // bytes allocated: 0 or a power of two
};

// The largest capacity a buffer may reach (the doubling stays in 32 bits).
enum { BYTE_BUFFER_MAX = 1 << 30 };

void byte_buffer_init(byte_buffer* buffer);

// Makes the capacity at least `need` bytes by doubling from the current
// capacity (or from 1). Length and contents are unchanged. A buffer that
// cannot grow (reallocation fails, or more than BYTE_BUFFER_MAX bytes are
// needed) ends the process with status 1 after a message on stderr.
void byte_buffer_reserve(byte_buffer* buffer, int32_t need);

// Appends `count` bytes (0 allowed); returns the first appended byte.
uint8_t* byte_buffer_append(byte_buffer* buffer, const void* source, int32_t count);

// Appends one byte; returns it.
uint8_t* byte_buffer_push(byte_buffer* buffer, uint8_t byte);

uint8_t* byte_buffer_data(const byte_buffer* buffer);
int32_t byte_buffer_length(const byte_buffer* buffer);

// Frees the storage; the buffer is empty and usable again afterwards.
void byte_buffer_release(byte_buffer* buffer);
