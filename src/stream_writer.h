// Phase 3: writes the chosen path and its encoding as the crunched stream, in
// the reverse of reading order (end marker, items from the first position to
// the last, encoding table, last bits). Reversed, the stream reads front to
// back: table first, then the items in the order of the data.
#pragma once

#include "bit_writer.h"
#include "byte_buffer.h"
#include "match_graph.h"
#include "optimal/encoding.h"
#include "search.h"

// Appends the stream of `path` (searched with `model` and `match_coder`) to
// `output`. `graph` supplies the crunch input's bytes for literals. The
// encoding's writer is set for the duration of the call and restored.
void write_crunched_stream(const match_graph* graph, const path_node* path, encoding* model,
                           match_cost_fn match_coder, byte_buffer* output);

// The 52 class widths, 4 bits each: offsets for length 1 (4 slots), for
// length 2 (16), for length 3 and more (16), lengths (16), each list from its
// highest slot down, padded with width 0.
void write_encoding_table(bit_writer* writer, const encoding* model);
