/*
 * Decodes one stored stream into a file, wholly in memory. The output is opened only after the
 * decoder has reported DECRUNCH_OK, so a damaged stream never replaces an existing file. Success
 * prints nothing; failures go to standard error and set the exit status.
 */
#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "decrunch.h"
#include "file_system.h"

namespace {

const char USAGE[] =
    "Usage: tarnvolde-cli decrunch STREAM OUTPUT\n"
    "Decode a stored stream (as 'crunch' writes it) back into the original file.\n"
    "\n"
    "  -h, --help  show this help\n";

}  // namespace

int decrunch_command(int argc, char** argv)
{
    // A result of 0 or more is the exit status, with the usage text already printed; -1 leaves
    // optind at the first operand.
    const int parsed = parse_help_option(argc, argv, USAGE);
    if (parsed >= 0)
        return parsed;
    if (argc - optind != 2) {
        fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const std::string stream_path = argv[optind];
    const std::string output_path = argv[optind + 1];
    if (!output_is_not_input("decrunch", output_path, stream_path))
        return EXIT_JOB_FAILED;

    // Nothing to log; a fatal failure still reaches standard error.
    log_to_stdout(true);
    byte_buffer stream;
    byte_buffer output;
    // From here on there is no early return: each failure sets `status` and reaches the releases
    // below.
    byte_buffer_init(&stream);
    byte_buffer_init(&output);
    int status = 0;
    if (!read_input("decrunch", stream_path, BYTE_BUFFER_MAX, &stream)) {
        status = EXIT_JOB_FAILED;
    } else {
        // BYTE_BUFFER_MAX is passed here as well as to read_input, because a short stream can
        // decode to far more bytes than it holds.
        const decrunch_status result = decrunch(byte_buffer_data(&stream), byte_buffer_length(&stream),
                                                BYTE_BUFFER_MAX, &output);
        std::string error;
        if (result != DECRUNCH_OK) {
            print_error("decrunch", file_name_shown(stream_path) + ": " + decrunch_status_text(result));
            status = EXIT_JOB_FAILED;
        } else if (!write_output(output_path, byte_buffer_data(&output), byte_buffer_length(&output),
                                 &error)) {
            print_error("decrunch", error);
            status = EXIT_JOB_FAILED;
        }
    }
    byte_buffer_release(&stream);
    byte_buffer_release(&output);
    return status;
}
