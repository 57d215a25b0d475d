// Restoring the input file from a part set: the parts are checked against
// each other (one input length, checksum and count in every header; every
// index from 0 to count - 1 exactly once; every part before the last as full
// as the writer makes it), their payloads joined in index order and
// decrunched, and the result checked against the headers' length and
// checksum. The decrunched data is bounded by the headers' input length, and
// that only once the headers agree and it is no more than any set can hold.
#pragma once

#include <cstdint>
#include <string>

#include "byte_buffer.h"
#include "part_reader.h"

// The input a set can restore at most: the writer reads its input into one
// byte buffer, which grows no further.
enum { PART_SET_INPUT_MAX = BYTE_BUFFER_MAX };

struct part_set_verdict {
    part_fault fault;  // PART_SOUND when the set restores its input
    int32_t file;      // the position in the set's files of the part at fault, or -1
    std::string message;// one line that names the part (or the set) and what is wrong
};

// Checks and joins `set`, appending the restored input to `output`. Only a
// verdict of PART_SOUND makes the appended bytes the input; after any other
// they are whatever decoding made before it stopped, or nothing.
part_set_verdict part_set_restore(const part_set* set, byte_buffer* output);
