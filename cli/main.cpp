// tarnvolde-cli: the command-line front over the same cruncher and split job
// that the window runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <vector>

#include <windows.h>
#endif

#include "cli_support.h"
#include "commands.h"
#include "file_system.h"
#include "tarnvolde_version.h"

namespace {

struct command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

const command COMMANDS[] = {
    {"split", split_command, "crunch a file and cut it into numbered part files"},
    {"crunch", crunch_command, "crunch a file into one stored stream"},
    {"decrunch", decrunch_command, "decode a stored stream back into the file"},
    {"join", join_command, "check a part set and restore the file it holds"},
    {"info", info_command, "show the headers of a part set and whether it verifies"},
};

void print_usage(FILE* out)
{
    fputs("Usage: tarnvolde-cli COMMAND [ARGS...]\n\nCommands:\n", out);
    for (const command& c : COMMANDS)
        fprintf(out, "  %-10s %s\n", c.name, c.summary);
    fputs("\nRun 'tarnvolde-cli COMMAND --help' for the arguments of a command.\n", out);
    fputs("'tarnvolde-cli --version' (or -V, after a command too) shows the version.\n", out);
}

// Whether --version or -V stands among the arguments, before any "--" that
// ends the options: the version is shown wherever it is asked for.
bool asks_for_version(int argc, char** argv)
{
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--version") == 0 || strcmp(argv[i], "-V") == 0)
            return true;
    }
    return false;
}

int run(int argc, char** argv)
{
    if (asks_for_version(argc, argv)) {
        puts("tarnvolde-cli " TARNVOLDE_VERSION);
        return 0;
    }
    if (argc < 2) {
        print_usage(stderr);
        return EXIT_USAGE;
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        print_usage(stdout);
        return 0;
    }
    for (const command& c : COMMANDS) {
        if (strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    }
    fflush(stdout);
    cli_write(stderr, "tarnvolde-cli: unknown command '" + std::string(argv[1]) + "'\n");
    print_usage(stderr);
    return EXIT_USAGE;
}

}  // namespace

#ifdef _WIN32
// Windows hands a program its arguments in UTF-16, and narrow ones only in
// the ANSI code page, which cannot hold every file name. The commands take
// them as UTF-8, the encoding of every narrow path on Windows here.
int wmain(int argc, wchar_t** wideArgv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(utf8_of_utf16(wideArgv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv);
}
#endif
