// tarnvolde-cli: the command-line front over the same cruncher and split job
// that the window runs.
#include <cstdio>
#include <cstring>

#include "cli_support.h"
#include "commands.h"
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

}  // namespace

int main(int argc, char** argv)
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
