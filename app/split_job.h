// The split job: read the input file, checksum it, crunch it backwards and
// write the stream as a set of numbered part files, reporting every step
// through the log channel. The window's worker thread runs it on its own
// thread; `tarnvolde-cli split` runs it directly with the log on stdout.
#pragma once

#include <cstdint>

#include <wx/string.h>

class SplitJob
{
public:
    // `firstSize` and `nextSize` are part file sizes in bytes, header
    // included, each from 51200 to 1048576. Paths are used as given: an empty
    // base names the parts ".01", ".02", ... in the current directory.
    SplitJob(const wxString& inputPath, const wxString& outputBase, uint32_t firstSize,
             uint32_t nextSize);

    // Runs the whole job. Returns true when it ended with "READY.", that is
    // when the input was read and every part file was written.
    bool Execute();

    // Writes `length` bytes of crunched stream as the part set of this job's
    // output base, each part headed with `inputLength` and `checksum`. Logs
    // one line per part. Returns false after the first part that cannot be
    // opened or written in full (earlier parts stay complete), or, writing
    // nothing, when the stream needs more than PART_SET_MAX parts.
    bool WriteParts(const uint8_t* stream, uint32_t length, uint32_t inputLength,
                    uint16_t checksum);

private:
    // Set before the job starts and only read while it runs, so a worker
    // thread may read them without a lock.
    const wxString m_inputPath;
    const wxString m_outputBase;
    const uint32_t m_firstSize;
    const uint32_t m_nextSize;
};
