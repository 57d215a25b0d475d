#include "split_job.h"


#include "byte_buffer.h"
#include "crc16.h"
#include "crunch.h"
#include "file_system.h"
#include "log_channel.h"
#include "part_set.h"

SplitJob::SplitJob(const std::string& inputPath, const std::string& outputBase, uint32_t firstSize,
                   uint32_t nextSize, const crunch_settings& settings, disk_kind images)
    : m_inputPath(inputPath),
      m_settings(settings),
      m_parts{outputBase, firstSize, nextSize, images}
{
}

namespace {

// What the part writer will need, asked before the crunch rather than
// after it: that no file it may write or remove is the input, and that
// files can be created where the parts go.
bool outputs_usable(const std::string& input, const part_writer* parts)
{
    for (const std::string& name : part_writer_names(parts)) {
        if (file_same(input, name)) {
            log_printf("Error: %s is the input file; the parts must not replace it\n",
                       file_name_shown(name).c_str());
            return false;
        }
    }
    const std::string first = part_set_file_name(parts->base, 0);
    std::string reason;
    if (!output_file_check(first, &reason)) {
        log_printf("Error: Cannot open %s for writing\n", file_name_shown(first).c_str());
        log_printf("Reason: %s\n", reason.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SplitJob::Execute()
{
    log_printf("Input:  %s\n", file_name_shown(m_inputPath).c_str());
    log_printf("Output: %s.xx\n", file_name_shown(m_parts.base).c_str());

    byte_buffer input;
    byte_buffer stream;
    byte_buffer_init(&input);
    byte_buffer_init(&stream);
    bool ready = false;
    std::string reason;
    int64_t size = 0;
    const file_read_status read = file_read_whole(m_inputPath, BYTE_BUFFER_MAX, &input, &size, &reason);
    if (read == FILE_READ_FAILED) {
        log_printf("Can't open file \"%s\" for input.\n", file_name_shown(m_inputPath).c_str());
        log_printf("Reason: %s\n", reason.c_str());
    } else if (read == FILE_READ_TOO_LARGE) {
        log_printf("Error: %s\n", file_too_large_text(m_inputPath, size, BYTE_BUFFER_MAX).c_str());
    } else if (outputs_usable(m_inputPath, &m_parts)) {
        const uint32_t inputLength = static_cast<uint32_t>(byte_buffer_length(&input));
        const uint16_t checksum = crc16_of(byte_buffer_data(&input), inputLength);
        crunch_reversed(&input, &stream, &m_settings);
        log_printf("\n");
        ready = WriteParts(byte_buffer_data(&stream), static_cast<uint32_t>(byte_buffer_length(&stream)),
                           inputLength, checksum);
        if (ready)
            log_printf("\n\\o/\nREADY.\n\n");
    }
    byte_buffer_release(&input);
    byte_buffer_release(&stream);
    return ready;
}

bool SplitJob::WriteParts(const uint8_t* stream, uint32_t length, uint32_t inputLength,
                          uint16_t checksum)
{
    return part_writer_write(&m_parts, stream, length, inputLength, checksum);
}
