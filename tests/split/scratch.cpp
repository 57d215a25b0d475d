/*
 * Makes and removes the temporary folders of the split tests, writes and reads files in them,
 * joins and decodes part sets, and runs child processes. A part set goes from read_part_files
 * through joined_payloads to decrunched, which gives data to compare with the input. A
 * ChildProcess owns its process and the read end of a pipe; ReadLine and ReadAll share a buffer of
 * bytes read but not yet handed out. Wait stores the end status, which the destructor relies on so
 * as not to kill a process that has already been collected.
 */
#include "scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "decrunch.h"
#include "test_support.h"

extern char** environ;

ScratchDir::ScratchDir()
{
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the root.
    std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") +
                          "/tarnvolde-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and pattern holds the real name only afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // With an error code the call reports failure without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(m_path, ignored);
}

// Replaces the content of an existing file. A failed assertion here leaves only this function, and
// the calling test goes on.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool file_exists(const std::string& path)
{
    struct stat info;
    // stat follows links, so a folder counts as existing and a link to nowhere does not.
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::vector<uint8_t>> read_part_files(const std::string& base)
{
    std::vector<std::vector<uint8_t>> parts;
    // Suffixes run from .01 to .ff, so 255 files are the most it can find. Files after a gap are
    // not seen.
    for (int index = 1; index <= 255; ++index) {
        char suffix[8];
        snprintf(suffix, sizeof suffix, ".%02x", index);
        if (!file_exists(base + suffix))
            break;
        parts.push_back(read_file(base + suffix));
    }
    return parts;
}

std::vector<uint8_t> joined_payloads(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t>& part : parts) {
        // A file shorter than the 16-byte header adds nothing; without the check the start would
        // lie beyond its end.
        if (part.size() >= 16)
            stream.insert(stream.end(), part.begin() + 16, part.end());
    }
    return stream;
}

std::vector<uint8_t> decrunched(const std::vector<uint8_t>& stream)
{
    byte_buffer output;
    byte_buffer_init(&output);
    const decrunch_status status =
        decrunch(stream.data(), static_cast<int32_t>(stream.size()), 1 << 26, &output);
    // The bytes are taken out before the buffer is released. A failed decode and a stream of no
    // data both give an empty result, so callers cannot tell them apart.
    std::vector<uint8_t> data = status == DECRUNCH_OK ? bytes_of(output) : std::vector<uint8_t>();
    byte_buffer_release(&output);
    return data;
}

std::vector<uint8_t> near_copies(size_t size, uint64_t seed)
{
    const std::vector<uint8_t> block = random_bytes(512, seed);
    // Two random bytes for each copy, a place and a value. A size of 1000 takes two copies and has
    // 2 * (1 + 1) = 4 bytes ready.
    const std::vector<uint8_t> changes = random_bytes(2 * (size / 512 + 1), seed + 1);
    std::vector<uint8_t> data;
    data.reserve(size + 512);
    for (size_t copy = 0; data.size() < size; ++copy) {
        const size_t start = data.size();
        data.insert(data.end(), block.begin(), block.end());
        // One byte reaches only 0 to 255, so it is doubled to cover the block: the changed offset
        // is even and at most 510.
        data[start + changes[2 * copy] * 2] = changes[2 * copy + 1];
    }
    data.resize(size);
    return data;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in order: its output must point to the pipe before the two
    // original ends are closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // argv[0] is taken as a path and not searched for in PATH. The pointers in args refer to the
    // strings of argv, which outlive the call.
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or reading would not come to an end after
    // the child has exited.
    close(pipe_ends[1]);
    m_output = pipe_ends[0];
}

ChildProcess::~ChildProcess()
{
    // Wait(0) looks once without waiting. A process that still runs is killed and then waited for,
    // so that no zombie is left.
    if (m_pid > 0 && Wait(0) == -1) {
        kill(m_pid, SIGKILL);
        Wait(10);
    }
    if (m_output >= 0)
        close(m_output);
}

bool ChildProcess::ReadLine(std::string* line, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            *line = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready = {m_output, POLLIN, 0};
        // A timeout or an interrupting signal leads back to the deadline check above, which
        // decides whether to go on.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(m_output, chunk, sizeof chunk);
        // An unfinished last line stays in m_pending, where ReadAll can still fetch it.
        if (got <= 0)
            return false;
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

std::string ChildProcess::ReadAll()
{
    std::string text;
    text.swap(m_pending);
    char chunk[4096];
    ssize_t got;
    while ((got = read(m_output, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

int ChildProcess::Wait(double seconds)
{
    // A process can be collected only once, so later calls answer from the stored status. For a
    // process that did not start this is -1 as well.
    if (m_pid <= 0 || m_status != -1)
        return m_status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
