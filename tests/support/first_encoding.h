// The encoding a crunch's first pass searches with, for tests and benchmarks
// that run the passes on their own.
#pragma once

#include "match_graph.h"
#include "optimal/encoding.h"

struct crunch_context;

// Builds `model` (writing nowhere) from every match of `graph` with the
// statistics of `crunch`; the caller releases its tables with
// encoding_free_tables.
void first_encoding_build(crunch_context* crunch, const match_graph* graph, encoding* model);
