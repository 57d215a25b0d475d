// The host decruncher: decodes a stored stream front to back into the data.
// Every input is treated as untrusted: it never reads or writes out of
// bounds, never loops without consuming input, and stops at `max_length`
// decoded bytes (what `output` held before the call does not count).
#pragma once

#include <cstdint>

#include "byte_buffer.h"

enum decrunch_status {
    DECRUNCH_OK = 0,
    DECRUNCH_BAD_START,          // the first byte holds no bit marker (it is 0)
    DECRUNCH_TRUNCATED,          // the stream ends inside an item or the table
    DECRUNCH_BAD_OFFSET,         // a match reaches before the start of the output
    DECRUNCH_LITERAL_RUN_PAST_END,  // a literal run needs more bytes than remain
    DECRUNCH_TRAILING_DATA,      // bytes follow the end marker
    DECRUNCH_BAD_CODE,           // an item code beyond the end marker and literal run codes
    DECRUNCH_TOO_LONG,           // the output would exceed the caller's limit
};

// Decodes `length` bytes at `stream`, appending the data to `output`. On
// failure `output` holds what was decoded before the fault.
decrunch_status decrunch(const uint8_t* stream, int32_t length, int32_t max_length,
                         byte_buffer* output);

// As decrunch, and tells where decoding stopped: `*stop` is the position of
// the last stream byte taken (length - 1 on success, 0 when `length` is 0).
// A fault shows there, though the damage that caused it may lie before it;
// a caller that joined the stream from pieces names the piece from it.
decrunch_status decrunch_located(const uint8_t* stream, int32_t length, int32_t max_length,
                                 byte_buffer* output, int32_t* stop);

// Decodes the stream as decrunch would, without keeping the data: the same
// status, and in `*decoded` the number of bytes it decodes to (up to where it
// stopped). Costs no memory, so a stream that decodes past `max_length` is
// refused before any is spent.
decrunch_status decrunch_measure(const uint8_t* stream, int32_t length, int32_t max_length,
                                 int32_t* decoded);

// A one-line English description of a status, for messages.
const char* decrunch_status_text(decrunch_status status);
