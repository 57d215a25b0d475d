/*
 * Builds an encoding from a match graph by handing encoding_build a walk over its matches.
 */
#include "first_encoding.h"

#include "optimal/optimize.h"

void first_encoding_build(crunch_context* crunch, const match_graph* graph, encoding* model)
{
    model->writer = nullptr;
    encoding_init(model);
    graph_walk walk;
    graph_walk_init(graph, &walk);
    encoding_build(crunch, model, graph_walk_next, &walk);
}
