// The crunch driver's steps that the tests and benchmarks call on their
// own. Not part of the cruncher's interface.
#pragma once

#include <cstdint>

#include "byte_buffer.h"
#include "crunch.h"

// The three phases on `input` in its current order; appends the written (not
// yet reversed) stream to `output`. Stops as crunch_reversed does.
crunch_result crunch_forward(byte_buffer* input, byte_buffer* output, const crunch_settings* settings);

// Reverses `count` bytes in place.
void reverse_bytes(uint8_t* first, int32_t count);
