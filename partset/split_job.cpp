#include "split_job.h"

#include "byte_buffer.h"
#include "crc16.h"
#include "crunch.h"
#include "file_system.h"
#include "job_failure.h"
#include "log_channel.h"
#include "part_set.h"

SplitJob::SplitJob(const std::string& inputPath, const std::string& outputBase, uint32_t firstSize,
                   uint32_t nextSize, const crunch_settings& settings, disk_kind images)
    : m_inputPath(inputPath),
      m_settings(settings),
      m_parts{outputBase, firstSize, nextSize, images}
{
    m_settings.stop = &m_stop;
    m_parts.before_part = BeforePart;
    m_parts.context = this;
}

void SplitJob::SetProgress(split_progress_fn progress, void* context)
{
    m_progress = progress;
    m_progressContext = context;
    m_settings.progress = progress;
    m_settings.progress_context = context;
}

void SplitJob::Stop()
{
    m_stop.store(true);
}

bool SplitJob::Stopped() const
{
    return m_stop.load();
}

bool SplitJob::BeforePart(void* context, uint32_t index, uint32_t count)
{
    const SplitJob* job = static_cast<const SplitJob*>(context);
    if (job->m_progress != nullptr) {
        // Part K is being written while K - 1 are done; the last call, with
        // all done, names the last part.
        const uint32_t shown = index < count ? index + 1 : count;
        const std::string phase =
            "Writing part " + std::to_string(shown) + " of " + std::to_string(count);
        job->m_progress(job->m_progressContext, phase.c_str(), index, count);
    }
    return !job->Stopped();
}

namespace {

// What the part writer will need, asked before the crunch rather than
// after it: that no file it may write or remove is the input, and that
// files can be created where the parts go.
bool outputs_usable(const std::string& input, const part_writer* parts)
{
    for (const std::string& name : part_writer_names(parts)) {
        if (file_same(input, name)) {
            job_fail("the part " + file_name_shown(name) + " is the input file; the parts must not replace it");
            return false;
        }
    }
    const std::string first = part_set_file_name(parts->base, 0);
    std::string reason;
    if (!output_file_check(first, &reason)) {
        job_fail("cannot open " + file_name_shown(first) + " for writing", reason);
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
        job_fail_input(m_inputPath, reason);
    } else if (read == FILE_READ_TOO_LARGE) {
        job_fail_input(m_inputPath, file_too_large_text(size, BYTE_BUFFER_MAX));
    } else if (!Stopped() && outputs_usable(m_inputPath, &m_parts)) {
        part_writer_remove_leftovers(&m_parts);
        const uint32_t inputLength = static_cast<uint32_t>(byte_buffer_length(&input));
        const uint16_t checksum = crc16_of(byte_buffer_data(&input), inputLength);
        // A stopped crunch has logged nothing more and left no stream.
        if (crunch_reversed(&input, &stream, &m_settings) == CRUNCH_DONE) {
            log_printf("\n");
            ready = WriteParts(byte_buffer_data(&stream), static_cast<uint32_t>(byte_buffer_length(&stream)),
                               inputLength, checksum);
            if (ready)
                log_printf("\n\\o/\nREADY.\n\n");
        }
    }
    // A stop that came too late to drop anything is no stop.
    if (!ready && Stopped())
        log_printf("\nStopped.\n");
    byte_buffer_release(&input);
    byte_buffer_release(&stream);
    return ready;
}

bool SplitJob::WriteParts(const uint8_t* stream, uint32_t length, uint32_t inputLength,
                          uint16_t checksum)
{
    return part_writer_write(&m_parts, stream, length, inputLength, checksum);
}
