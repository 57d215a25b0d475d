#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "crunch_options.h"
#include "crunch.h"
#include "file_system.h"

namespace {

const std::string USAGE = std::string(
    "Usage: tarnvolde-cli crunch INPUT OUTPUT [OPTIONS]\n"
    "Crunch INPUT backwards into one stored stream, written to OUTPUT. INPUT - is\n"
    "standard input, OUTPUT - standard output (the log then goes to standard\n"
    "error). An OUTPUT that exists is replaced only with -f.\n"
    "\n") + CRUNCH_OPTIONS_HELP +
    "  --offset-limit N     the same as --window\n"
    "  --pass-limit N       highest optimisation pass, 1 to 65535 (default 65535)\n"
    "  -f, --force          replace OUTPUT if it exists\n"
    "  -q, --quiet          do not print the cruncher's log\n"
    "  -V, --version        show the version\n"
    "  -h, --help           show this help\n";

}  // namespace

int crunch_command(int argc, char** argv)
{
    static const std::vector<option> OPTIONS = with_shared_options(
        with_crunch_options({
            {"offset-limit", required_argument, nullptr, 'o'},
            {"pass-limit", required_argument, nullptr, 'p'},
        }),
        "qf");
    crunch_settings settings = crunch_settings_default();
    shared_options shared = {false, false};
    optind = 1;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":qfh", OPTIONS.data(), nullptr)) != -1) {
        const int applied = apply_crunch_option("crunch", c, optarg, &settings);
        if (applied > 0)
            return applied;
        if (applied == 0)
            continue;
        long value = 0;
        switch (c) {
        case 'o':
            if (!parse_number_option("crunch", "--offset-limit", optarg, 1, 65535, &value))
                return EXIT_USAGE;
            settings.offset_limit = static_cast<int32_t>(value);
            break;
        case 'p':
            if (!parse_number_option("crunch", "--pass-limit", optarg, 1, 65535, &value))
                return EXIT_USAGE;
            settings.pass_limit = static_cast<int32_t>(value);
            break;
        default: {
            const int status = shared_option(c, "crunch", argv, USAGE, &shared);
            if (status >= 0)
                return status;
        }
        }
    }
    if (argc - optind != 2)
        return usage_error("crunch", "an INPUT and an OUTPUT are needed", USAGE);
    const std::string input_path = argv[optind];
    const std::string output_path = argv[optind + 1];
    if (!output_is_not_input("crunch", output_path, input_path) ||
        !output_may_be_written("crunch", output_path, shared.force))
        return EXIT_JOB_FAILED;

    log_to("crunch", is_standard_stream(output_path) ? stderr : stdout, shared.quiet);
    byte_buffer input;
    byte_buffer output;
    byte_buffer_init(&input);
    byte_buffer_init(&output);
    int status = 0;
    if (!read_input("crunch", input_path, BYTE_BUFFER_MAX, &input)) {
        status = EXIT_JOB_FAILED;
    } else {
        crunch_reversed(&input, &output, &settings);
        fflush(stdout);
        if (!write_output("crunch", output_path, byte_buffer_data(&output), byte_buffer_length(&output)))
            status = EXIT_JOB_FAILED;
    }
    byte_buffer_release(&input);
    byte_buffer_release(&output);
    return status;
}
