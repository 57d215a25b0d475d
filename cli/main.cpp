// tarnvolde-cli: the command-line front over the same cruncher and split job
// that the window runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <string>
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
    fputs("'tarnvolde-cli --version' shows the version.\n", out);
}

int run(int argc, char** argv)
{
    if (argc < 2) {
        print_usage(stderr);
        return EXIT_USAGE;
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        print_usage(stdout);
        return 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
        puts("tarnvolde-cli " TARNVOLDE_VERSION);
        return 0;
    }
    for (const command& c : COMMANDS) {
        if (strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    }
    fprintf(stderr, "tarnvolde-cli: unknown command '%s'\n", argv[1]);
    print_usage(stderr);
    return EXIT_USAGE;
}

}  // namespace

#ifdef _WIN32
namespace {

UINT s_consoleCodePage = 0;

void restore_console_code_page()
{
    SetConsoleOutputCP(s_consoleCodePage);
}

}  // namespace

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
    // The log names files in UTF-8; a console shows that only in its UTF-8
    // code page, which it keeps after the program: the old one comes back.
    s_consoleCodePage = GetConsoleOutputCP();
    if (s_consoleCodePage != 0 && s_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        atexit(restore_console_code_page);
    return run(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv);
}
#endif
