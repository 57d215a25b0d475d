// Phase 3: writes the chosen path and its encoding as the crunched stream, in
// the reverse of reading order (end marker, items from the first position to
// the last, encoding table, last bits). Reversed, the stream reads front to
// back: table first, then the items in the order of the data.
#pragma once

#include "byte_buffer.h"
#include "match_graph.h"
#include "optimal/encoding.h"
#include "search.h"

struct crunch_context;

// Appends the stream of `path` (searched with `model` and `match_coder`) to
// `output`. `graph` supplies the crunch input's bytes for literals. The
// encoding's writer is set for the duration of the call and restored.
// Reports the progress through the crunch's context; returns false, the
// stream unfinished, when the crunch's stop flag was seen set.
bool write_crunched_stream(crunch_context* crunch, const match_graph* graph, const search_path* path,
                           encoding* model, match_cost_fn match_coder, byte_buffer* output);
