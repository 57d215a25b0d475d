// Feeds arbitrary bytes to the part header reader, and to the check of a part
// file on its own. A header read back must be the bytes it came from, and a
// file is sound only when it is a header with the magic and a payload within
// the largest part file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "part_reader.h"
#include "part_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= PART_HEADER_SIZE) {
        part_header header = {1, 2, 3, 4};
        const bool magic = memcmp(data, PART_MAGIC, sizeof PART_MAGIC) == 0;
        if (part_header_decode(data, &header) != magic)
            abort();
        uint8_t again[PART_HEADER_SIZE];
        part_header_encode(&header, again);
        if (magic && memcmp(again, data, PART_HEADER_SIZE) != 0)
            abort();
    }

    part_file file;
    file.bytes.assign(data, data + size);
    part_file_inspect(&file);
    const bool sound = file.fault == PART_SOUND;
    if (sound != file.problem.empty())
        abort();
    if (sound && (size <= PART_HEADER_SIZE || size > PART_FILE_MAX ||
                  memcmp(data, PART_MAGIC, sizeof PART_MAGIC) != 0))
        abort();
    return 0;
}
