/*
 * Starts child processes for the tests and collects their output and wait status. Each start goes
 * through child_start, which forks and redirects the standard streams. For a run to the end,
 * run_to_end sends the output to scratch files and wait_for reads them once the child is gone.
 * ChildProcess uses a pipe instead: its readers share m_pending, which holds bytes read but not
 * yet handed out, and m_status keeps the wait status, since a child can be reaped only once.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "scratch.h"
#include "test_support.h"

namespace {

// Where the child's standard output and error go: descriptors of this
// process, dup'ed onto 1 and 2 in the child.
struct ChildOutputs {
    // Both stay the caller's to close; the child works on its own copies.
    int out;
    int err;
};

// Forks; in the child sets up its folder, input and outputs, runs
// `prepare`, then `run`, which does not return (it execs or exits). Every
// child of the tests starts here. Returns the child's pid, or -1.
pid_t child_start(const ChildSetup& setup, ChildOutputs outputs, const std::function<void()>& run)
{
    // Text still in stdio buffers would be copied by fork and could be written twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Opened before the chdir below, so a relative input path counts from the test's folder, not
    // from setup.dir.
    const int input = open(setup.input.empty() ? "/dev/null" : setup.input.c_str(), O_RDONLY);
    // dup2 leaves the new descriptor open across exec, while the close-on-exec originals vanish.
    // Status 126 means the set-up failed; _exit skips the exit handlers copied from the test.
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(outputs.out, STDOUT_FILENO) < 0 ||
        dup2(outputs.err, STDERR_FILENO) < 0)
        _exit(126);
    if (!setup.dir.empty() && chdir(setup.dir.c_str()) != 0)
        _exit(126);
    // Last before the run, so that limits set here do not hit the set-up above.
    if (setup.prepare)
        setup.prepare();
    run();
    _exit(127);
}

void exec_or_exit(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings of argv, which must hold at least the program; execvp needs
    // the closing null pointer and returns only on failure.
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
}

ChildRun wait_for(pid_t pid, const std::string& out, const std::string& err)
{
    ChildRun run = {-1, 0, "", ""};
    if (pid < 0) {
        ADD_FAILURE() << "cannot start a child process";
        return run;
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the status is there.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // An exit with 3 gives status 3 and signal 0; an end by SIGKILL gives status -1 and signal 9.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::vector<uint8_t> out_bytes = read_file(out);
    const std::vector<uint8_t> err_bytes = read_file(err);
    run.out.assign(out_bytes.begin(), out_bytes.end());
    run.err.assign(err_bytes.begin(), err_bytes.end());
    return run;
}

ChildRun run_to_end(const ChildSetup& setup, const std::function<void()>& run)
{
    // Must outlive wait_for, which reads the files; the folder goes on return.
    ScratchDir capture;
    const std::string out = capture.File("stdout");
    const std::string err = capture.File("stderr");
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = child_start(setup, {out_fd, err_fd}, run);
    close(out_fd);
    close(err_fd);
    return wait_for(pid, out, err);
}

}  // namespace

ChildRun run_child(const std::vector<std::string>& argv, const ChildSetup& setup)
{
    return run_to_end(setup, [&] { exec_or_exit(argv); });
}

ChildRun run_forked(const std::function<int()>& body, const ChildSetup& setup)
{
    return run_to_end(setup, [&] {
        const int status = body();
        // _exit does not flush stdio, so what body printed would be lost without this. Failures
        // that body records stay in the child's memory; only the status and output reach the test.
        fflush(nullptr);
        _exit(status);
    });
}

std::string shell_output(const std::string& command, int* status)
{
    const ChildRun run = run_child({"/bin/sh", "-c", command});
    if (status != nullptr)
        *status = run.status;
    return run.out;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildSetup& setup)
{
    int pipe_ends[2];
    // Close-on-exec keeps both ends out of programs started later; a stray write end would hold
    // back the end of output.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    m_pid = child_start(setup, {pipe_ends[1], STDERR_FILENO}, [&] { exec_or_exit(argv); });
    if (m_pid < 0)
        ADD_FAILURE() << "cannot start " << argv[0];
    // While this process kept its own write end, reading would never reach the end of the output.
    close(pipe_ends[1]);
    m_output = pipe_ends[0];
}

ChildProcess::~ChildProcess()
{
    // Wait(0) reaps a child that has already ended. Otherwise it is killed and reaped, so that no
    // zombie stays behind.
    if (m_pid > 0 && Wait(0) == -1) {
        kill(m_pid, SIGKILL);
        Wait(10);
    }
    if (m_output >= 0)
        close(m_output);
}

// Waits up to `seconds` for more output and appends it to m_pending: 1 when
// some came, 0 when none came in time, -1 at the end of the output.
int ChildProcess::Fill(double seconds)
{
    pollfd ready = {m_output, POLLIN, 0};
    // The added millisecond rounds up: 0.0004 s becomes 1 ms, not a poll that returns at once.
    if (poll(&ready, 1, static_cast<int>(seconds * 1000) + 1) <= 0)
        return 0;
    char chunk[4096];
    const ssize_t got = read(m_output, chunk, sizeof chunk);
    if (got <= 0)
        return -1;
    m_pending.append(chunk, static_cast<size_t>(got));
    return 1;
}

bool ChildProcess::ReadLine(std::string* line, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Buffered text is searched before the clock is checked, so a line already read is
        // returned even with no time left. An unfinished line stays in m_pending for a later read.
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            *line = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            return true;
        }
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0 || Fill(left.count()) < 0)
            return false;
    }
}

bool ChildProcess::ReadSome(std::string* text, double seconds)
{
    if (m_pending.empty() && Fill(seconds) <= 0)
        return false;
    text->swap(m_pending);
    m_pending.clear();
    return true;
}

std::string ChildProcess::ReadAll()
{
    std::string text;
    // Buffered text comes first to keep the order. The reads then block without a time limit until
    // the output ends.
    text.swap(m_pending);
    char chunk[4096];
    ssize_t got;
    while ((got = read(m_output, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

int ChildProcess::Wait(double seconds)
{
    if (m_pid <= 0 || m_status != -1)
        return m_status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            return status;
        }
        // Checked after the attempt, so a wait of 0 seconds still looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
