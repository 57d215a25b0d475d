// Helpers for the tests of the split job and of its fronts: scratch folders,
// files, part sets and child processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with all it holds when
// the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

// The part files base.01, base.02, ... up to the first that is missing.
std::vector<std::vector<uint8_t>> read_part_files(const std::string& base);

// The payloads of a part set joined in order: the crunched stream.
std::vector<uint8_t> joined_payloads(const std::vector<std::vector<uint8_t>>& parts);

// Decodes a crunched stream; empty when it does not decode.
std::vector<uint8_t> decrunched(const std::vector<uint8_t>& stream);

// Near-copies of one random 512-byte block, one byte changed in each: data
// that takes the cruncher seconds per megabyte.
std::vector<uint8_t> near_copies(size_t size, uint64_t seed);

// A child process with its standard output on a pipe.
class ChildProcess {
public:
    // Starts argv[0] (a path) with the arguments; fails the test if it cannot.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the output up to and including the next line feed; false at the
    // end of the output or after `seconds` without a whole line.
    bool ReadLine(std::string* line, double seconds);
    // Reads the output to its end.
    std::string ReadAll();
    // Waits up to `seconds` for the process to end; returns its wait status,
    // or -1 when it still runs.
    int Wait(double seconds);

private:
    pid_t m_pid = -1;
    int m_status = -1;  // the wait status once the process has ended
    int m_output = -1;
    std::string m_pending;
};
