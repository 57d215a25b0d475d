// The encoding model: how a match's length and offset are coded, and what
// every step of a path costs in bits.
//
// A class list is a chain of classes; class k covers the values base to
// base + 2^width - 1, the first class starting at 1 and each further class
// where the one before it ends. A value is coded as its class's selector and
// its distance from the class's base in `width` value bits.
#pragma once

#include <cstdint>

#include "bit_writer.h"
#include "match_graph.h"

// The cost from which a step counts as one the encoding cannot express, in bits.
constexpr float IMPOSSIBLE_COST = 100000000.0f;

struct value_class {
    int32_t base;          // first value of the class
    int32_t cost;          // optimiser's estimate for this class and all after it, bits; -1 unset
    value_class* next;     // following class, or none
    int8_t selector_bits;  // length of the selector, bits
    int8_t width;          // value bits, 0 to 15
    int8_t index;          // position in the list, from 0
    int8_t selector_mode;  // -1: unary code of index; 0 or more: index in that many bits
};

// Prices `value` with `list` in bits; with a writer, also writes its bits.
typedef float (*class_coder)(int32_t value, const value_class* list, bit_writer* writer);

enum { OFFSET_LIST_LENGTH_1, OFFSET_LIST_LENGTH_2, OFFSET_LIST_LENGTH_3_UP, OFFSET_LISTS };

struct encoding_tables {
    class_coder offset_coder;                 // always class_cost
    class_coder length_coder;                 // always class_cost
    value_class* offset_lists[OFFSET_LISTS];  // owned; for length 1, 2, 3 and more
    value_class* length_list;                 // owned
};

struct encoding {
    bit_writer* writer;  // none while only pricing; the stream writer's while writing
    encoding_tables* tables;
};

// Gives the encoding new tables with empty lists; `writer` is unchanged.
void encoding_init(encoding* model);

// Releases the four lists and the tables record.
void encoding_free_tables(encoding* model);

// Cost of `value` in bits: the found class's selector plus value bits, or
// IMPOSSIBLE_COST + (value - end of the list) for a value no class covers. With a
// writer, writes the value bits and then the selector of a covered value.
float class_cost(int32_t value, const value_class* list, bit_writer* writer);

// Cost of one path step in bits: 9 per byte for a literal (offset 0), else
// the flag bit plus the offset's and the length's codes, the offset priced
// with the list of the match's length. With the encoding's writer set, writes
// the match's bits (not the flag). A match of length 0 ends the process.
float match_cost(const match* step, const encoding* model);

// The cost function type that the search and the stream writer are given.
typedef float (*match_cost_fn)(const match* step, const encoding* model);

// A copy of every record, individually allocated, in the same order. A failed
// allocation ends the process with status 1.
value_class* class_list_copy(const value_class* list);

void class_list_free(value_class* list);

// Builds a list from its widths (each 0 to 15) with the given selector mode.
value_class* class_list_from_widths(const int* widths, int count, int selector_mode);

// Room for the text form and its terminating zero.
struct encoding_text {
    char text[64];
};

// The 55-character text form: the widths as hex digits, length list, then the
// offset lists for length 1, 2, 3 and more, each padded with 0 to its largest
// class count. Written into `out`, whose text it returns.
const char* encoding_to_text(const encoding* model, encoding_text* out);

// Largest class counts and selector modes of the four lists.
enum { LENGTH_CLASSES = 16, OFFSET1_CLASSES = 4, OFFSET_CLASSES = 16 };
