// Feeds arbitrary part sets to the joiner. The input is the part files one
// after another, as `cat NAME.*` makes them: a new part starts at every
// magic. Whatever the headers claim, the joiner must not crash, must blame a
// part that exists, and may accept a set only when what it restored has the
// length and checksum every header gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crc16.h"
#include "part_joiner.h"

namespace {

// Decoding up to a gigabyte is allowed and merely slow; the fuzzer's time
// and memory limits would report it, so such claims are not tried here (the
// tests cover the refusal of longer ones).
enum { LENGTH_TRIED_MAX = 1 << 26 };

part_set split_parts(const uint8_t* data, size_t size)
{
    part_set set;
    set.by_base = false;
    size_t start = 0;
    while (start < size) {
        size_t end = start + 1;
        while (end < size && (size - end < sizeof PART_MAGIC ||
                              memcmp(data + end, PART_MAGIC, sizeof PART_MAGIC) != 0))
            ++end;
        part_file file;
        file.name = part_set_file_name("set", uint32_t(set.files.size()));
        file.bytes.assign(data + start, data + end);
        part_file_inspect(&file);
        set.files.push_back(file);
        start = end;
    }
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const part_set set = split_parts(data, size);
    uint32_t longest = 0;
    for (const part_file& file : set.files) {
        if (file.fault == PART_SOUND && file.header.input_length > longest)
            longest = file.header.input_length;
    }
    if (longest > LENGTH_TRIED_MAX && longest <= PART_SET_INPUT_MAX)
        return 0;

    byte_buffer output;
    byte_buffer_init(&output);
    const part_set_verdict verdict = part_set_restore(&set, &output);
    const int32_t length = byte_buffer_length(&output);
    if (verdict.file < -1 || verdict.file >= int32_t(set.files.size()))
        abort();
    if ((verdict.fault == PART_SOUND) != verdict.message.empty())
        abort();
    if (uint32_t(length) > longest)
        abort();
    if (verdict.fault == PART_SOUND) {
        const uint16_t checksum = crc16_of(byte_buffer_data(&output), uint32_t(length));
        for (const part_file& file : set.files) {
            if (file.header.input_length != uint32_t(length) || file.header.checksum != checksum)
                abort();
        }
    }
    byte_buffer_release(&output);
    return 0;
}
