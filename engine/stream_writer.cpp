#include "stream_writer.h"

#include "bit_writer.h"
#include "crunch_context.h"
#include "stream_format.h"

// The model's lists must fit the table's slots.
static_assert(LENGTH_CLASSES == STREAM_LENGTH_CLASSES && OFFSET_CLASSES == STREAM_OFFSET3_CLASSES &&
                  OFFSET_CLASSES == STREAM_OFFSET2_CLASSES &&
                  OFFSET1_CLASSES == STREAM_OFFSET1_CLASSES,
              "the encoding's class counts differ from the stream's");

namespace {

void write_list_widths(bit_writer* writer, const value_class* list, int slots)
{
    int widths[STREAM_LENGTH_CLASSES] = {0};
    int k = 0;
    for (const value_class* c = list; c != nullptr && k < slots; c = c->next, ++k)
        widths[k] = c->width;
    for (int slot = slots - 1; slot >= 0; --slot)
        bit_writer_put_bits(writer, STREAM_WIDTH_BITS, widths[slot]);
}

// The 52 class widths, 4 bits each: offsets for length 1 (4 slots), for
// length 2 (16), for length 3 and more (16), lengths (16), each list from its
// highest slot down, padded with width 0.
void write_encoding_table(bit_writer* writer, const encoding* model)
{
    const encoding_tables* tables = model->tables;
    // Backwards: the stream's reader meets the lists in slot order.
    write_list_widths(writer, tables->offset_lists[OFFSET_LIST_LENGTH_1], STREAM_OFFSET1_CLASSES);
    write_list_widths(writer, tables->offset_lists[OFFSET_LIST_LENGTH_2], STREAM_OFFSET2_CLASSES);
    write_list_widths(writer, tables->offset_lists[OFFSET_LIST_LENGTH_3_UP], STREAM_OFFSET3_CLASSES);
    write_list_widths(writer, tables->length_list, STREAM_LENGTH_CLASSES);
}

}  // namespace

bool write_crunched_stream(crunch_context* crunch, const match_graph* graph, const search_path* path,
                           encoding* model, match_cost_fn match_coder, byte_buffer* output)
{
    bit_writer writer;
    bit_writer_attach(&writer, output);
    bit_writer* previous_writer = model->writer;
    model->writer = &writer;

    bit_writer_put_unary(&writer, STREAM_END_MARKER_CODE);
    bit_writer_put_bits(&writer, 1, 0);

    // The end node's step, of length 0, ends the path.
    for (int32_t position = 0;; position += path->steps[position].length) {
        const match step = {path->steps[position].offset, path->steps[position].length, 0};
        if (crunch_context_poll(crunch, position)) {
            model->writer = previous_writer;
            return false;
        }
        if (step.length == 0)
            break;
        if (step.offset != 0) {
            // Writes the offset's and the length's codes; the price is known.
            match_coder(&step, model);
            bit_writer_put_bits(&writer, 1, 0);
        } else if (step.length == 1) {
            bit_writer_put_byte(&writer, graph->data[position]);
            bit_writer_put_bits(&writer, 1, 1);
        } else {
            for (int32_t i = 0; i < step.length; ++i)
                bit_writer_put_byte(&writer, graph->data[position + i]);
            bit_writer_put_bits(&writer, STREAM_LITERAL_RUN_COUNT_BITS, step.length);
            bit_writer_put_unary(&writer, STREAM_LITERAL_RUN_CODE);
            bit_writer_put_bits(&writer, 1, 0);
        }
    }

    write_encoding_table(&writer, model);
    bit_writer_finish(&writer);
    model->writer = previous_writer;
    crunch_context_poll(crunch, graph->size);
    return true;
}
