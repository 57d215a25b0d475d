// The crunched stream's numbers, shared by its writer (stream_writer.cpp)
// and the host decruncher (decrunch.cpp). doc/formats.md describes the
// stream in full. The 6502 decrunchers in target/ keep their own copies of
// these numbers; a test checks that they agree with this header.
//
// Read front to back, a stream holds the encoding table (STREAM_TABLE_SLOTS
// class widths of STREAM_WIDTH_BITS each), then the items, each behind a
// flag bit: 1 for one literal byte, 0 for a unary item code. Codes below
// STREAM_LENGTH_CLASSES select a match's length class; the two codes after
// them end the stream or start a literal run.
#pragma once

// The most classes each of the table's four lists has.
constexpr int STREAM_LENGTH_CLASSES = 16;
constexpr int STREAM_OFFSET3_CLASSES = 16;  // offsets of matches of 3 bytes or more
constexpr int STREAM_OFFSET2_CLASSES = 16;  // offsets of 2-byte matches
constexpr int STREAM_OFFSET1_CLASSES = 4;   // offsets of 1-byte matches

// The table's slots in reading order: each list's widths, padded with
// width 0 to its class count.
constexpr int STREAM_LENGTH_SLOTS = 0;
constexpr int STREAM_OFFSET3_SLOTS = STREAM_LENGTH_SLOTS + STREAM_LENGTH_CLASSES;
constexpr int STREAM_OFFSET2_SLOTS = STREAM_OFFSET3_SLOTS + STREAM_OFFSET3_CLASSES;
constexpr int STREAM_OFFSET1_SLOTS = STREAM_OFFSET2_SLOTS + STREAM_OFFSET2_CLASSES;
constexpr int STREAM_TABLE_SLOTS = STREAM_OFFSET1_SLOTS + STREAM_OFFSET1_CLASSES;
constexpr int STREAM_WIDTH_BITS = 4;

// The unary item codes after the length classes.
constexpr int STREAM_END_MARKER_CODE = STREAM_LENGTH_CLASSES;
constexpr int STREAM_LITERAL_RUN_CODE = STREAM_LENGTH_CLASSES + 1;
// A literal run's byte count, in bits, ahead of its bytes.
constexpr int STREAM_LITERAL_RUN_COUNT_BITS = 16;

// A match's offset class selector, in bits: 2 for 1-byte matches (their
// four classes), 4 for longer ones.
constexpr int STREAM_OFFSET1_SELECTOR_BITS = 2;
constexpr int STREAM_OFFSET_SELECTOR_BITS = 4;
