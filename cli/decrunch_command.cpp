#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "decrunch.h"
#include "file_system.h"
#include "text_format.h"

namespace {

const char USAGE[] =
    "Usage: tarnvolde-cli decrunch STREAM OUTPUT [OPTIONS]\n"
    "Decode a stored stream (as 'crunch' writes it) back into the original file.\n"
    "STREAM - is standard input, OUTPUT - standard output. An OUTPUT that exists is\n"
    "replaced only with -f.\n"
    "\n"
    "  -f, --force    replace OUTPUT if it exists\n"
    "  -V, --version  show the version\n"
    "  -h, --help     show this help\n";

}  // namespace

int decrunch_command(int argc, char** argv)
{
    shared_options shared = {false, false};
    const int parsed = parse_shared_options(argc, argv, "decrunch", "f", USAGE, &shared);
    if (parsed >= 0)
        return parsed;
    if (argc - optind != 2)
        return usage_error("decrunch", "a STREAM and an OUTPUT are needed", USAGE);
    const std::string stream_path = argv[optind];
    const std::string output_path = argv[optind + 1];
    if (!output_is_not_input("decrunch", output_path, stream_path) ||
        !output_may_be_written("decrunch", output_path, shared.force))
        return EXIT_JOB_FAILED;

    // Nothing to log; a fatal failure still reaches standard error.
    log_to("decrunch", stdout, true);
    byte_buffer stream;
    byte_buffer output;
    byte_buffer_init(&stream);
    byte_buffer_init(&output);
    int status = 0;
    if (!read_input("decrunch", stream_path, BYTE_BUFFER_MAX, &stream)) {
        status = EXIT_JOB_FAILED;
    } else {
        // Measured first: a stream that decodes past the limit, or not at
        // all, is refused before its data takes any memory.
        int32_t decoded = 0;
        decrunch_status result =
            decrunch_measure(byte_buffer_data(&stream), byte_buffer_length(&stream), BYTE_BUFFER_MAX, &decoded);
        if (result == DECRUNCH_OK) {
            byte_buffer_reserve(&output, decoded);
            result = decrunch(byte_buffer_data(&stream), byte_buffer_length(&stream), BYTE_BUFFER_MAX, &output);
        }
        const std::string name = is_standard_stream(stream_path) ? "standard input" : file_name_shown(stream_path);
        if (result == DECRUNCH_TOO_LONG) {
            print_error("decrunch", text_format("%s: the stream decodes to more than the limit of %d bytes (1 GiB)",
                                                name.c_str(), int(BYTE_BUFFER_MAX)));
            status = EXIT_JOB_FAILED;
        } else if (result != DECRUNCH_OK) {
            print_error("decrunch", name + ": " + decrunch_status_text(result));
            status = EXIT_JOB_FAILED;
        } else if (!write_output("decrunch", output_path, byte_buffer_data(&output), byte_buffer_length(&output))) {
            status = EXIT_JOB_FAILED;
        }
    }
    byte_buffer_release(&stream);
    byte_buffer_release(&output);
    return status;
}
