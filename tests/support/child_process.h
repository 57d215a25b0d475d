// The one way the tests start a child process: a program (the built
// tarnvolde-cli, the window driver, a tool such as xprop or a shell), or a
// forked copy of the test running a function (a command under an injected
// fault, a write ended by a signal). Either is started by child_start, with
// its folder, standard input and the set-up it needs, and is then run to its
// end with its output in files (run_child, run_forked), or read line by line
// while it runs (ChildProcess).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildSetup {
    std::string dir;    // the folder it starts in; empty: the test's own
    std::string input;  // a file for its standard input; empty: /dev/null
    // Run in the child before the program starts or the function runs: the
    // limits and signal dispositions of a test case.
    std::function<void()> prepare;
};

// What a child run to its end did.
struct ChildRun {
    int status;  // exit status, or -1 when a signal ended it
    int signal;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Runs argv[0] (a path, or a name looked up on PATH) with the arguments to
// its end. Its output goes to files rather than pipes, so that a long log
// cannot fill a pipe nobody reads meanwhile.
ChildRun run_child(const std::vector<std::string>& argv, const ChildSetup& setup = ChildSetup());

// Runs `body` in a forked copy of this process to its end; what it returns
// is the child's exit status. Buffered output is flushed first and by the
// child before it exits.
ChildRun run_forked(const std::function<int()>& body, const ChildSetup& setup = ChildSetup());

// The standard output of a shell command line, and its exit status in
// *status (-1 when a signal ended it).
std::string shell_output(const std::string& command, int* status = nullptr);

// A program whose standard output the test reads while it runs: the window
// driver's progress lines, a job that is ended early. Its standard error is
// the test's own.
class ChildProcess {
public:
    // Starts argv[0] with the arguments, its standard output on a pipe;
    // fails the test if it cannot.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildSetup& setup = ChildSetup());
    // Kills the process if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Reads the output up to and including the next line feed; false at the
    // end of the output or after `seconds` without a whole line.
    bool ReadLine(std::string* line, double seconds);
    // Reads what has arrived within `seconds`, line or not; false at the end
    // of the output or when nothing came.
    bool ReadSome(std::string* text, double seconds);
    // Reads the output to its end.
    std::string ReadAll();
    // Waits up to `seconds` for the process to end; returns its wait status,
    // or -1 when it still runs.
    int Wait(double seconds);

private:
    int Fill(double seconds);

    pid_t m_pid = -1;
    int m_status = -1;  // the wait status once the process has ended
    int m_output = -1;
    std::string m_pending;
};
