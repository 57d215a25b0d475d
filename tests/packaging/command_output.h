// Running a shell command in a test and taking what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// The standard output of a shell command, and its exit status in *status.
inline std::string output_of(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    const int wait_status = pclose(pipe);
    if (status != nullptr)
        *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return out;
}
