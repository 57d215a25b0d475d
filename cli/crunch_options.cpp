/*
 * Keeps the shared crunch options in one place for the commands that crunch. A command builds its
 * getopt table through with_crunch_options, then passes each returned code to apply_crunch_option,
 * which either changes the settings or leaves the code to the command. The enum values tie the two
 * functions together, so a new option needs an entry in both, and a line in the help text.
 */
#include "crunch_options.h"

#include "cli_support.h"
#include "crunch_presets.h"

namespace {

// Codes beyond every character, so they never clash with a command's own.
enum { OPTION_WINDOW = 0x100, OPTION_LITERAL_RUNS, OPTION_WIDE, OPTION_THREADS };

}  // namespace

const char CRUNCH_OPTIONS_HELP[] =
    "  --window N           how far back a match may reach, 1 to 65535 (default\n"
    "                       4096, what a streaming decruncher with a 4 KiB window\n"
    "                       reads)\n"
    "  --literal-runs       let the path use literal runs (incompressible data\n"
    "                       grows less)\n"
    "  --wide               short for --window 65535 --literal-runs, for streams\n"
    "                       that the target decrunches in memory\n"
    "  --threads N          threads for the list build, 1 to 1024, or 0 for one\n"
    "                       per core (the default); the stream is the same\n";

std::vector<option> with_crunch_options(std::vector<option> own)
{
    // The null flag makes getopt_long return the code itself, which apply_crunch_option switches
    // on.
    own.push_back({"window", required_argument, nullptr, OPTION_WINDOW});
    own.push_back({"literal-runs", no_argument, nullptr, OPTION_LITERAL_RUNS});
    own.push_back({"wide", no_argument, nullptr, OPTION_WIDE});
    own.push_back({"threads", required_argument, nullptr, OPTION_THREADS});
    return own;
}

int apply_crunch_option(const char* command, int code, const char* value, crunch_settings* settings)
{
    long number = 0;
    // `value` is read only for the two options that require an argument; getopt_long gives null
    // for the others. A number out of range leaves the settings unchanged.
    switch (code) {
    case OPTION_WINDOW:
        if (!parse_number_option(command, "--window", value, 1, 65535, &number))
            return EXIT_USAGE;
        settings->offset_limit = static_cast<int32_t>(number);
        return 0;
    case OPTION_LITERAL_RUNS:
        settings->literal_runs = 1;
        return 0;
    case OPTION_WIDE:
        crunch_settings_make_wide(settings);
        return 0;
    case OPTION_THREADS:
        if (!parse_number_option(command, "--threads", value, 0, 1024, &number))
            return EXIT_USAGE;
        settings->threads = static_cast<int32_t>(number);
        return 0;
    default:
        return -1;
    }
}
