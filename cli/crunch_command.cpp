/*
 * Runs one crunch from a file to a file: options fill a settings record, the input is read whole,
 * crunched in memory and written out. Each option code is offered to apply_crunch_option first,
 * and only those it does not know reach the switch here. Usage errors return before any file is
 * touched; later failures set `status` and fall through to the common release of both buffers.
 */
#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "crunch_options.h"
#include "crunch.h"
#include "file_system.h"

namespace {

// Built during static initialisation; CRUNCH_OPTIONS_HELP is a constant array, so it is ready
// whatever the order of the source files.
const std::string USAGE = std::string(
    "Usage: tarnvolde-cli crunch INPUT OUTPUT [OPTIONS]\n"
    "Crunch INPUT backwards into one stored stream, written to OUTPUT.\n"
    "\n") + CRUNCH_OPTIONS_HELP +
    "  --offset-limit N     the same as --window\n"
    "  --pass-limit N       highest optimisation pass, 1 to 65535 (default 65535)\n"
    "  -q, --quiet          do not print the cruncher's log\n"
    "  -h, --help           show this help\n";

}  // namespace

int crunch_command(int argc, char** argv)
{
    static const std::vector<option> OPTIONS = with_crunch_options({
        {"offset-limit", required_argument, nullptr, 'o'},
        {"pass-limit", required_argument, nullptr, 'p'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
    });
    crunch_settings settings = crunch_settings_default();
    bool quiet = false;
    optind = 1;
    int c;
    // The short string holds only q and h, so the codes 'o' and 'p' can come only from their long
    // options.
    while ((c = getopt_long(argc, argv, "qh", OPTIONS.data(), nullptr)) != -1) {
        const int applied = apply_crunch_option(c, optarg, &settings);
        // A positive result is an exit status whose message is already printed, 0 means the option
        // was consumed, and -1 leaves it to the switch.
        if (applied > 0)
            return applied;
        if (applied == 0)
            continue;
        long value = 0;
        switch (c) {
        case 'o':
            if (!parse_number_option("--offset-limit", optarg, 1, 65535, &value))
                return EXIT_USAGE;
            // This is the field --window sets too, so the later option wins: --window 8192
            // --offset-limit 1024 leaves 1024.
            settings.offset_limit = static_cast<int32_t>(value);
            break;
        case 'p':
            if (!parse_number_option("--pass-limit", optarg, 1, 65535, &value))
                return EXIT_USAGE;
            settings.pass_limit = static_cast<int32_t>(value);
            break;
        case 'q':
            quiet = true;
            break;
        case 'h':
            fputs(USAGE.c_str(), stdout);
            return 0;
        default:
            fputs(USAGE.c_str(), stderr);
            return EXIT_USAGE;
        }
    }
    if (argc - optind != 2) {
        fputs(USAGE.c_str(), stderr);
        return EXIT_USAGE;
    }
    const std::string input_path = argv[optind];
    const std::string output_path = argv[optind + 1];
    if (!output_is_not_input("crunch", output_path, input_path))
        return EXIT_JOB_FAILED;

    log_to_stdout(quiet);
    byte_buffer input;
    byte_buffer output;
    // Both buffers are initialised before the first step that can fail, so the releases at the end
    // hold on every path.
    byte_buffer_init(&input);
    byte_buffer_init(&output);
    int status = 0;
    if (!read_input("crunch", input_path, BYTE_BUFFER_MAX, &input)) {
        status = EXIT_JOB_FAILED;
    } else {
        crunch_reversed(&input, &output, &settings);
        // Pushes the log out before a possible write error goes to standard error.
        fflush(stdout);
        std::string error;
        if (!write_output(output_path, byte_buffer_data(&output), byte_buffer_length(&output), &error)) {
            print_error("crunch", error);
            status = EXIT_JOB_FAILED;
        }
    }
    byte_buffer_release(&input);
    byte_buffer_release(&output);
    return status;
}
