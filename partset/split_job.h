// The split job: read the input file, checksum it, crunch it backwards and
// write the stream as a set of numbered part files, reporting every step
// through the log channel. The window's worker thread runs it on its own
// thread; `tarnvolde-cli split` runs it directly with the log on stdout.
#pragma once

#include <cstdint>
#include <string>

#include "crunch.h"
#include "disk_image.h"
#include "part_writer.h"

class SplitJob
{
public:
    // `firstSize` and `nextSize` are part file sizes in bytes, header
    // included, each from 51200 to 1048576. Paths are used as given (as
    // file_system.h takes them): an empty base names the parts ".01",
    // ".02", ... in the current directory.
    //
    // The window's job crunches with the split job's fixed settings and
    // writes part files only; the command line may give other settings and
    // ask for a disk image of every part as well (`images` of DISK_D64 or
    // DISK_D81; parts must then fit the disk, part_sizes_fit_disk).
    SplitJob(const std::string& inputPath, const std::string& outputBase, uint32_t firstSize,
             uint32_t nextSize, const crunch_settings& settings = crunch_settings_default(),
             disk_kind images = DISK_NONE);

    // Runs the whole job. Returns true when it ended with "READY.", that is
    // when the input was read and every part file was written. Before it
    // crunches, the job refuses a set that would replace its input, and
    // makes sure that it can create files where the parts go.
    bool Execute();

    // The job's last step: the part writer (part_writer_write) with this
    // job's output base, sizes and images.
    bool WriteParts(const uint8_t* stream, uint32_t length, uint32_t inputLength,
                    uint16_t checksum);

private:
    // Set before the job starts and only read while it runs, so a worker
    // thread may read them without a lock.
    const std::string m_inputPath;
    const crunch_settings m_settings;
    const part_writer m_parts;
};
