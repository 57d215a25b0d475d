// Crunches arbitrary bytes and decrunches the stream: whatever the input,
// the stream must come back as exactly that input. The first byte chooses
// the settings, the rest is the data:
//   bit 0       literal runs on
//   bit 1       one optimisation pass only
//   bits 2 to 7 the window: 0 the split job's 4096 bytes, 63 the widest
//               (65535), anything else that many bytes
#include <cstdint>
#include <cstdlib>
#include <algorithm>

#include "crunch.h"
#include "decrunch.h"

namespace {

// Longer inputs only take longer; the fuzzer's own limit is smaller still.
enum { DATA_MAX = 1 << 16 };

crunch_settings settings_of(uint8_t choice)
{
    crunch_settings settings = crunch_settings_default();
    settings.literal_runs = choice & 1;
    if (choice & 2)
        settings.pass_limit = 1;
    const int32_t window = choice >> 2;
    if (window == 63)
        settings.offset_limit = 65535;
    else if (window != 0)
        settings.offset_limit = window;
    return settings;
}

// The buffer holds exactly the `length` bytes at `bytes`.
bool holds(const byte_buffer* buffer, const uint8_t* bytes, int32_t length)
{
    const uint8_t* held = byte_buffer_data(buffer);
    return byte_buffer_length(buffer) == length && std::equal(bytes, bytes + length, held);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size - 1 > DATA_MAX)
        return 0;
    const crunch_settings settings = settings_of(data[0]);
    const int32_t length = static_cast<int32_t>(size - 1);

    byte_buffer input;
    byte_buffer_init(&input);
    byte_buffer_append(&input, data + 1, length);
    byte_buffer stream;
    byte_buffer_init(&stream);
    crunch_reversed(&input, &stream, &settings);
    // The crunch hands the input back in its own order.
    if (!holds(&input, data + 1, length))
        abort();

    byte_buffer decoded;
    byte_buffer_init(&decoded);
    if (decrunch(byte_buffer_data(&stream), byte_buffer_length(&stream), length, &decoded) != DECRUNCH_OK)
        abort();
    if (!holds(&decoded, data + 1, length))
        abort();

    byte_buffer_release(&decoded);
    byte_buffer_release(&stream);
    byte_buffer_release(&input);
    return 0;
}
