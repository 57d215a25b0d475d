/*
 * Runs the command-line program through run_child and reduces the result to status and output; the
 * signal is dropped, leaving status -1.
 */
#include "cli_run.h"

#include <sys/resource.h>

#include "child_process.h"

namespace {

CliRun cli_run_of(const ChildRun& child)
{
    return {child.status, child.out, child.err};
}

std::vector<std::string> cli_argv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {TARNVOLDE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

CliRun run_cli(const std::string& dir, const std::vector<std::string>& args)
{
    ChildSetup setup;
    setup.dir = dir;
    return cli_run_of(run_child(cli_argv(args), setup));
}

CliRun run_cli_in_memory(const std::string& dir, const std::vector<std::string>& args, size_t kib)
{
    ChildSetup setup;
    setup.dir = dir;
    // Set in the child only: the test's own process is never limited.
    setup.prepare = [kib] {
        // Soft and hard limit alike, in bytes: 65536 KiB becomes 64 MiB. The cast comes before the
        // shift so that it is done in rlim_t.
        const rlimit limit = {rlim_t(kib) << 10, rlim_t(kib) << 10};
        setrlimit(RLIMIT_AS, &limit);
    };
    return cli_run_of(run_child(cli_argv(args), setup));
}
