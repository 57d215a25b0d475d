#include "cli_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch.h"

extern char** environ;

namespace {

CliRun run_program(const std::string& dir, std::vector<std::string> argv)
{
    // The output goes to files rather than pipes, so that a long log cannot
    // fill a pipe nobody reads while the program runs.
    ScratchDir capture;
    const std::string out = capture.File("stdout");
    const std::string err = capture.File("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT, 0600);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CliRun run = {-1, "", ""};
    if (started != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> out_bytes = read_file(out);
    const std::vector<uint8_t> err_bytes = read_file(err);
    run.out.assign(out_bytes.begin(), out_bytes.end());
    run.err.assign(err_bytes.begin(), err_bytes.end());
    return run;
}

}  // namespace

CliRun run_cli(const std::string& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {TARNVOLDE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(dir, argv);
}

CliRun run_cli_in_memory(const std::string& dir, const std::vector<std::string>& args, size_t kib)
{
    // The shell sets the limit for itself and the program it becomes, so
    // that the test's own process is never limited.
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"",
                                     TARNVOLDE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(dir, argv);
}
