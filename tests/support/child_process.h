// A program started by a test whose standard output the test reads while
// it runs: the window driver's progress lines, a job that is ended early.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts argv[0] (a path) with the arguments, its standard output on a
    // pipe; fails the test if it cannot.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Kills the process if it still runs.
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
