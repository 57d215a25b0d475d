// Feeds arbitrary bytes to the host decruncher as a stored stream. It must
// never read or write out of bounds (the sanitizers watch), never produce
// more than its limit, and agree with itself about that limit.
#include <cstdint>
#include <cstdlib>

#include "decrunch.h"

namespace {

enum { LIMIT = 1 << 20 };

struct decoded {
    decrunch_status status;
    int32_t length;
};

decoded decode(const uint8_t* data, int32_t size, int32_t limit)
{
    byte_buffer out;
    byte_buffer_init(&out);
    const decrunch_status status = decrunch(data, size, limit, &out);
    const decoded result = {status, byte_buffer_length(&out)};
    byte_buffer_release(&out);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(INT32_MAX))
        return 0;
    const int32_t length = static_cast<int32_t>(size);
    const decoded full = decode(data, length, LIMIT);
    if (full.length > LIMIT || full.status < DECRUNCH_OK || full.status > DECRUNCH_TOO_LONG)
        abort();
    if (full.status == DECRUNCH_OK && full.length > 0) {
        // The data fits a limit of exactly its length, and not one byte less.
        if (decode(data, length, full.length).status != DECRUNCH_OK)
            abort();
        if (decode(data, length, full.length - 1).status != DECRUNCH_TOO_LONG)
            abort();
    }
    return 0;
}
