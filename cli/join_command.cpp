#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "part_arguments.h"
#include "part_joiner.h"

namespace {

const char USAGE[] =
    "Usage: tarnvolde-cli join OUTPUT BASE [OPTIONS]\n"
    "       tarnvolde-cli join OUTPUT PART... [OPTIONS]\n"
    "Check a part set, join its payloads in index order, decrunch the stream and\n"
    "write the restored file to OUTPUT (- for standard output), only when its\n"
    "length and checksum are the ones the headers give. A single name is a base\n"
    "when BASE.01 exists (or the name does not); BASE.xx, as the split's log names\n"
    "the set, is the base BASE. The parts are BASE.01, BASE.02, ... (numbered in\n"
    "hex: .09, .0a ... .0f, .10) up to the count in the headers. Otherwise the\n"
    "names are the part files, in any order. A set that does not verify is refused\n"
    "with a message naming the part and what is wrong with it, and OUTPUT is left\n"
    "untouched. An OUTPUT that exists is replaced only with -f.\n"
    "\n"
    "  -f, --force    replace OUTPUT if it exists\n"
    "  -V, --version  show the version\n"
    "  -h, --help     show this help\n";

}  // namespace

int join_command(int argc, char** argv)
{
    shared_options shared = {false, false};
    const int parsed = parse_shared_options(argc, argv, "join", "f", USAGE, &shared);
    if (parsed >= 0)
        return parsed;
    if (argc - optind < 2)
        return usage_error("join", "an OUTPUT and a BASE or PART files are needed", USAGE);
    const std::string output_path = argv[optind];
    if (!output_may_be_written("join", output_path, shared.force))
        return EXIT_JOB_FAILED;
    part_set set;
    read_part_arguments(argv + optind + 1, argc - optind - 1, &set);
    for (const part_file& file : set.files) {
        if (!output_is_not_input("join", output_path, file.name))
            return EXIT_JOB_FAILED;
    }

    log_to("join", stdout, true);
    byte_buffer output;
    byte_buffer_init(&output);
    int status = 0;
    const part_set_verdict verdict = part_set_restore(&set, &output);
    if (verdict.fault != PART_SOUND) {
        print_error("join", verdict.message);
        status = EXIT_JOB_FAILED;
    } else if (!write_output("join", output_path, byte_buffer_data(&output), byte_buffer_length(&output))) {
        status = EXIT_JOB_FAILED;
    }
    byte_buffer_release(&output);
    return status;
}
