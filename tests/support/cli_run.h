// Running the built tarnvolde-cli as a user would, and taking what it says.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CliRun {
    int status;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs tarnvolde-cli with `args` inside the folder `dir` (in the test's own
// folder when `dir` is empty) and waits for it to end.
CliRun run_cli(const std::string& dir, const std::vector<std::string>& args);
// The same with the program's address space limited to `kib` KiB, so that
// its memory runs out.
CliRun run_cli_in_memory(const std::string& dir, const std::vector<std::string>& args, size_t kib);
// The same with the file `input` as its standard input.
CliRun run_cli_with_input(const std::string& dir, const std::vector<std::string>& args,
                          const std::string& input);

// The path of the built tarnvolde-cli, for a test that starts it itself.
std::string cli_program();
