#include "split_job.h"

#include "byte_buffer.h"
#include "crc16.h"
#include "crunch.h"
#include "file_reader.h"
#include "log_channel.h"

SplitJob::SplitJob(const wxString& inputPath, const wxString& outputBase, uint32_t firstSize,
                   uint32_t nextSize, const crunch_settings& settings, disk_kind images)
    : m_inputPath(inputPath),
      m_settings(settings),
      m_parts{outputBase, firstSize, nextSize, images}
{
}

bool SplitJob::Execute()
{
    // Paths go to the file functions, and into the log, in the file system's
    // encoding, so that names with non-ASCII characters open and show right.
    const wxScopedCharBuffer inputPath = m_inputPath.fn_str();
    log_printf("Input:  %s\n", inputPath.data());
    log_printf("Output: %s.xx\n", m_parts.base.fn_str().data());

    byte_buffer input;
    byte_buffer stream;
    byte_buffer_init(&input);
    byte_buffer_init(&stream);
    bool ready = false;
    // The reader logs its own message when the input cannot be read.
    if (read_whole_file(inputPath.data(), &input) == 0) {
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
