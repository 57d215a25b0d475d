#include "decrunch.h"

#include "stream_format.h"

namespace {

// Reads the stored stream front to back: byte 0 is the first bit buffer, a
// new byte is loaded (with a sentinel at bit 8) whenever only the sentinel is
// left, bits come from the low end, values are assembled most significant
// bit first, raw bytes are simply the next bytes of the stream.
struct stream_reader {
    const uint8_t* data;
    int32_t length;
    int32_t position;
    uint32_t bits;
    bool truncated;
};

int read_bit(stream_reader* in)
{
    if ((in->bits & 0x1FF) == 1) {
        if (in->position >= in->length) {
            in->truncated = true;
            return 0;
        }
        in->bits = in->data[in->position++] + 256u;
    }
    const int bit = static_cast<int>(in->bits & 1);
    in->bits >>= 1;
    return bit;
}

int32_t read_value(stream_reader* in, int count)
{
    int32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 2 + read_bit(in);
    return value;
}

// The unary code k (k zero bits, then a one); -1 beyond the literal-run code.
int read_code(stream_reader* in)
{
    for (int k = 0; k <= STREAM_LITERAL_RUN_CODE; ++k) {
        if (read_bit(in) != 0)
            return k;
        if (in->truncated)
            return -1;
    }
    return -1;
}

struct slot_table {
    int width[STREAM_TABLE_SLOTS];
    int32_t base[STREAM_TABLE_SLOTS];
};

void read_table(stream_reader* in, slot_table* table)
{
    static const int GROUP_STARTS[] = {STREAM_LENGTH_SLOTS, STREAM_OFFSET3_SLOTS,
                                       STREAM_OFFSET2_SLOTS, STREAM_OFFSET1_SLOTS};
    for (int slot = 0; slot < STREAM_TABLE_SLOTS; ++slot)
        table->width[slot] = read_value(in, STREAM_WIDTH_BITS);
    for (int slot = 0; slot < STREAM_TABLE_SLOTS; ++slot) {
        bool first = false;
        for (int start : GROUP_STARTS)
            first = first || slot == start;
        table->base[slot] = first ? 1 : table->base[slot - 1] + (1 << table->width[slot - 1]);
    }
}

// Where decoded bytes go: appended to `buffer`, or, with none, only counted
// (to measure a stream before any memory is spent on its data).
struct decode_target {
    byte_buffer* buffer;
    int32_t length;  // the buffer's length, or what it would be
};

decrunch_status append_bytes(decode_target* target, const uint8_t* bytes, int32_t count, int32_t limit)
{
    if (count > limit - target->length)
        return DECRUNCH_TOO_LONG;
    if (target->buffer != nullptr)
        byte_buffer_append(target->buffer, bytes, count);
    target->length += count;
    return DECRUNCH_OK;
}

decrunch_status copy_match(decode_target* target, int32_t start, int32_t offset, int32_t length,
                           int32_t limit)
{
    const int32_t produced = target->length - start;
    if (offset > produced)
        return DECRUNCH_BAD_OFFSET;
    if (length > limit - target->length)
        return DECRUNCH_TOO_LONG;
    target->length += length;
    byte_buffer* output = target->buffer;
    if (output == nullptr)
        return DECRUNCH_OK;
    byte_buffer_reserve(output, output->length + length);
    // Byte by byte: a copy may overlap the bytes it produces.
    uint8_t* out = output->data + output->length;
    for (int32_t i = 0; i < length; ++i)
        out[i] = out[i - offset];
    output->length += length;
    return DECRUNCH_OK;
}

decrunch_status decode_items(stream_reader* in, const slot_table* table, int32_t max_length,
                             decode_target* output)
{
    const int32_t start = output->length;
    // The limit counts decoded bytes, not what the buffer held before.
    const int32_t limit = max_length > BYTE_BUFFER_MAX - start ? BYTE_BUFFER_MAX : start + max_length;
    for (;;) {
        const int flag = read_bit(in);
        if (in->truncated)
            return DECRUNCH_TRUNCATED;
        decrunch_status status = DECRUNCH_OK;
        if (flag == 1) {
            if (in->position >= in->length)
                return DECRUNCH_TRUNCATED;
            status = append_bytes(output, in->data + in->position, 1, limit);
            in->position += 1;
        } else {
            const int code = read_code(in);
            if (in->truncated)
                return DECRUNCH_TRUNCATED;
            if (code < 0)
                return DECRUNCH_BAD_CODE;
            if (code == STREAM_END_MARKER_CODE) {
                if (in->position != in->length || in->bits != 1)
                    return DECRUNCH_TRAILING_DATA;
                return DECRUNCH_OK;
            }
            if (code == STREAM_LITERAL_RUN_CODE) {
                const int32_t count = read_value(in, STREAM_LITERAL_RUN_COUNT_BITS);
                if (in->truncated)
                    return DECRUNCH_TRUNCATED;
                if (count > in->length - in->position)
                    return DECRUNCH_LITERAL_RUN_PAST_END;
                status = append_bytes(output, in->data + in->position, count, limit);
                in->position += count;
            } else {
                const int32_t length = table->base[code] + read_value(in, table->width[code]);
                const int slot =
                    length == 1   ? STREAM_OFFSET1_SLOTS + read_value(in, STREAM_OFFSET1_SELECTOR_BITS)
                    : length == 2 ? STREAM_OFFSET2_SLOTS + read_value(in, STREAM_OFFSET_SELECTOR_BITS)
                                  : STREAM_OFFSET3_SLOTS + read_value(in, STREAM_OFFSET_SELECTOR_BITS);
                const int32_t offset = table->base[slot] + read_value(in, table->width[slot]);
                if (in->truncated)
                    return DECRUNCH_TRUNCATED;
                status = copy_match(output, start, offset, length, limit);
            }
        }
        if (status != DECRUNCH_OK)
            return status;
    }
}

decrunch_status decode_stream(const uint8_t* stream, int32_t length, int32_t max_length,
                              decode_target* output, int32_t* stop)
{
    *stop = 0;
    if (length <= 0)
        return DECRUNCH_TRUNCATED;
    if (stream[0] == 0)
        return DECRUNCH_BAD_START;
    stream_reader in = {stream, length, 1, stream[0], false};
    slot_table table;
    read_table(&in, &table);
    decrunch_status status = DECRUNCH_TRUNCATED;
    if (!in.truncated)
        status = decode_items(&in, &table, max_length, output);
    *stop = in.position - 1;
    return status;
}

}  // namespace

decrunch_status decrunch_located(const uint8_t* stream, int32_t length, int32_t max_length,
                                 byte_buffer* output, int32_t* stop)
{
    decode_target target = {output, output->length};
    return decode_stream(stream, length, max_length, &target, stop);
}

decrunch_status decrunch_measure(const uint8_t* stream, int32_t length, int32_t max_length,
                                 int32_t* decoded)
{
    decode_target target = {nullptr, 0};
    int32_t stop = 0;
    const decrunch_status status = decode_stream(stream, length, max_length, &target, &stop);
    *decoded = target.length;
    return status;
}

decrunch_status decrunch(const uint8_t* stream, int32_t length, int32_t max_length, byte_buffer* output)
{
    int32_t stop;
    return decrunch_located(stream, length, max_length, output, &stop);
}

const char* decrunch_status_text(decrunch_status status)
{
    switch (status) {
    case DECRUNCH_OK:
        return "ok";
    case DECRUNCH_BAD_START:
        return "not a crunched stream: its first byte holds no bit marker";
    case DECRUNCH_TRUNCATED:
        return "the stream is truncated";
    case DECRUNCH_BAD_OFFSET:
        return "a match reaches before the start of the data";
    case DECRUNCH_LITERAL_RUN_PAST_END:
        return "a literal run runs past the end of the stream";
    case DECRUNCH_TRAILING_DATA:
        return "bytes follow the end marker";
    case DECRUNCH_BAD_CODE:
        return "an unknown item code";
    case DECRUNCH_TOO_LONG:
        return "the data would be longer than allowed";
    }
    return "unknown error";
}
