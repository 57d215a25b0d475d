// The split job: read the input file, checksum it, crunch it backwards and
// write the stream as a set of numbered part files, reporting every step
// through the log channel. The window's worker thread runs it on its own
// thread; `tarnvolde-cli split` runs it directly with the log on stdout.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "crunch.h"
#include "disk_image.h"
#include "part_writer.h"

// How far the job has got: `phase` names its current step (the cruncher's
// "Instrumenting file", "Pass N", "Generating output file", and the job's own
// "Writing part K of N"), in which `done` rises from 0 to `total`. Called on
// the job's thread, a few hundred times per step at most.
typedef crunch_progress_fn split_progress_fn;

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

    // Where the job reports its progress; set before Execute. None: the job
    // reports nothing but its log.
    void SetProgress(split_progress_fn progress, void* context);

    // From any thread, while Execute runs: asks the job to stop at its next
    // safe point. It then logs "Stopped." and returns false, with the set
    // being written dropped and the files of its names as they were.
    void Stop();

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
    bool Stopped() const;
    // The part writer's question before each part: reports the part as the
    // job's step and says whether to go on.
    static bool BeforePart(void* job, uint32_t index, uint32_t count);

    // Set before the job starts and only read while it runs, so a worker
    // thread may read them without a lock.
    const std::string m_inputPath;
    crunch_settings m_settings;
    part_writer m_parts;
    split_progress_fn m_progress = nullptr;
    void* m_progressContext = nullptr;
    // The one value written while the job runs, by whoever stops it; the
    // crunch reads it too.
    std::atomic<bool> m_stop{false};
};
