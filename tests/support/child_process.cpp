/*
 * Starts a program with its standard output on a pipe and lets a test read that output by line or
 * to its end and wait for the exit. The constructor keeps the process id and the read end, and the
 * reading methods share m_pending, which holds bytes that arrived after the last line handed out.
 * ReadLine and Wait give up at a deadline, while ReadAll blocks until the output is closed. The
 * destructor ends a process that still runs.
 */
#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    // Left open, this spare write end would pass to the child as an extra descriptor beside its
    // standard output.
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Done even if the start failed: with no writer left, reads then end at once instead of
    // blocking.
    close(pipe_ends[1]);
    m_output = pipe_ends[0];
}

ChildProcess::~ChildProcess()
{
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
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(m_output, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

std::string ChildProcess::ReadAll()
{
    std::string text;
    // Bytes that ReadLine had already taken from the pipe come first, so none are lost or out of
    // order.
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
        // Checked after waitpid, so a wait of 0 seconds still looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
