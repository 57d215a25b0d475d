/*
 * Prices path steps in bits and, when the model's writer is set, emits their codes through the
 * same calls, so a price and the bits written come from one class lookup. match_cost picks the
 * offset list by match length and runs the two coders held in the tables, both class_cost. The
 * lists are heap chains the tables own: encoding_init starts them empty, class_list_from_widths or
 * class_list_copy makes them, and encoding_free_tables releases them.
 */
#include "encoding.h"

#include <cstdio>
#include <cstdlib>

#include "log_channel.h"
#include "fatal.h"

static const char* const MODEL_FILE = "../../src/optimal";
enum { COPY_FAILED_LINE = 74 };

// Overwrites model->tables without freeing it, so tables already held must be released first.
void encoding_init(encoding* model)
{
    encoding_tables* tables = static_cast<encoding_tables*>(malloc(sizeof(encoding_tables)));
    if (tables == nullptr) {
        fatal_report(1, FATAL_VIA_STDERR, "error, can't allocate the encoding tables\n");
    }
    tables->offset_coder = class_cost;
    tables->length_coder = class_cost;
    // Null is a valid empty list: it can be freed, copied and priced even if a build stops before
    // filling it.
    for (value_class*& list : tables->offset_lists)
        list = nullptr;
    tables->length_list = nullptr;
    model->tables = tables;
}

// Needs tables to be present, so a second call must follow a new encoding_init.
void encoding_free_tables(encoding* model)
{
    for (value_class* list : model->tables->offset_lists)
        class_list_free(list);
    class_list_free(model->tables->length_list);
    free(model->tables);
    model->tables = nullptr;
}

// With unary selectors and widths 0, 1, 3 the bases are 1, 2, 4. Value 6 falls in the third class
// and costs 3 selector bits plus 3 value bits, the latter holding 6 - 4 = 2.
float class_cost(int32_t value, const value_class* list, bit_writer* writer)
{
    int64_t end = 0;
    for (const value_class* c = list; c != nullptr; c = c->next) {
        end = static_cast<int64_t>(c->base) + (int64_t{1} << c->width);
        if (c->base <= value && value < end) {
            if (writer != nullptr) {
                bit_writer_put_bits(writer, c->width, value - c->base);
                if (c->selector_mode < 0)
                    bit_writer_put_unary(writer, c->index);
                else
                    bit_writer_put_bits(writer, c->selector_bits, c->index);
            }
            return static_cast<float>(c->selector_bits + c->width);
        }
    }
    // Here `end` is the last class's end, or 0 for an empty list, and nothing has been written.
    // Farther values cost more, but only in steps of 8, the float spacing at this size: 6 past the
    // end gives 100000008.
    return static_cast<float>(static_cast<int64_t>(IMPOSSIBLE_COST) + (static_cast<int64_t>(value) - end));
}

float match_cost(const match* step, const encoding* model)
{
    // Literals return before any coder runs, so they write nothing here even with a writer set.
    if (step->offset == 0)
        return static_cast<float>(9 * step->length);
    if (step->length == 0) {
        fatal_report(1, FATAL_VIA_LOG, "bad len\n");
    }
    const encoding_tables* tables = model->tables;
    const int group = step->length == 1   ? OFFSET_LIST_LENGTH_1
                      : step->length == 2 ? OFFSET_LIST_LENGTH_2
                                          : OFFSET_LIST_LENGTH_3_UP;
    float cost = 1.0f;  // the flag bit, written by the stream writer
    // Separate statements fix the bit order, offset before length; operands of a single sum could
    // be evaluated in either order.
    cost = cost + tables->offset_coder(step->offset, tables->offset_lists[group], model->writer);
    cost = cost + tables->length_coder(step->length, tables->length_list, model->writer);
    return cost;
}

value_class* class_list_copy(const value_class* list)
{
    value_class* head = nullptr;
    value_class** tail = &head;
    for (const value_class* c = list; c != nullptr; c = c->next) {
        value_class* copy = static_cast<value_class*>(malloc(sizeof(value_class)));
        if (copy == nullptr) {
            // A non-zero status: the copy failed and the crunch did not finish.
            fatal_report(1, FATAL_VIA_LOG, "out of memory error in file %s, line %d\n", MODEL_FILE, COPY_FAILED_LINE);
        }
        *copy = *c;
        // The record copy also took the source's link, which must not stay in the new chain.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void class_list_free(value_class* list)
{
    while (list != nullptr) {
        value_class* next = list->next;
        free(list);
        list = next;
    }
}

value_class* class_list_from_widths(const int* widths, int count, int selector_mode)
{
    value_class* head = nullptr;
    value_class** tail = &head;
    // Value 0 has no code. Widths 2, 0, 3 give bases 1, 5, 6.
    int32_t base = 1;
    for (int k = 0; k < count; ++k) {
        value_class* c = static_cast<value_class*>(malloc(sizeof(value_class)));
        if (c == nullptr) {
            fatal_report(1, FATAL_VIA_LOG, "out of memory error in file %s, line %d\n", MODEL_FILE, COPY_FAILED_LINE);
        }
        c->base = base;
        c->cost = -1;
        c->next = nullptr;
        c->width = static_cast<int8_t>(widths[k]);
        c->index = static_cast<int8_t>(k);
        c->selector_mode = static_cast<int8_t>(selector_mode);
        c->selector_bits = static_cast<int8_t>(selector_mode < 0 ? k + 1 : selector_mode);
        base += 1 << widths[k];
        *tail = c;
        tail = &c->next;
    }
    return head;
}

// Returns the position of the terminating zero, so the caller can overwrite it with a comma. A
// missing class reads the same as one of width 0, and classes beyond `classes` are dropped.
static char* list_to_text(char* out, const value_class* list, int classes)
{
    int k = 0;
    for (const value_class* c = list; c != nullptr && k < classes; c = c->next, ++k)
        out += sprintf(out, "%X", c->width);
    for (; k < classes; ++k)
        *out++ = '0';
    *out = 0;
    return out;
}

const char* encoding_to_text(const encoding* model, encoding_text* text)
{
    const encoding_tables* tables = model->tables;
    char* out = list_to_text(text->text, tables->length_list, LENGTH_CLASSES);
    *out++ = ',';
    out = list_to_text(out, tables->offset_lists[OFFSET_LIST_LENGTH_1], OFFSET1_CLASSES);
    *out++ = ',';
    out = list_to_text(out, tables->offset_lists[OFFSET_LIST_LENGTH_2], OFFSET_CLASSES);
    *out++ = ',';
    list_to_text(out, tables->offset_lists[OFFSET_LIST_LENGTH_3_UP], OFFSET_CLASSES);
    return text->text;
}
