/*
 * Restores a file from its parts: the set is read, checked against the output name, rebuilt in
 * memory and written only if it verifies. Since the write comes last, a refused set leaves an
 * existing output as it was.
 */
#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "part_arguments.h"
#include "part_joiner.h"

namespace {

const char USAGE[] =
    "Usage: tarnvolde-cli join OUTPUT BASE\n"
    "       tarnvolde-cli join OUTPUT PART...\n"
    "Check a part set, join its payloads in index order, decrunch the stream and\n"
    "write the restored file to OUTPUT, only when its length and checksum are the\n"
    "ones the headers give. A single name is a base when BASE.01 exists (or the name\n"
    "does not): the parts are BASE.01, BASE.02, ... up to the count in the headers.\n"
    "Otherwise the names are the part files, in any order. A set that does not\n"
    "verify is refused with a message naming the part and what is wrong with it,\n"
    "and OUTPUT is left untouched.\n"
    "\n"
    "  -h, --help  show this help\n";

}  // namespace

int join_command(int argc, char** argv)
{
    const int parsed = parse_help_option(argc, argv, USAGE);
    if (parsed >= 0)
        return parsed;
    // At least two operands leave one or more names for read_part_arguments, which needs a count
    // of at least 1. For "join OUT BASE", argc is 3 and optind 1, so the count passed is 1.
    if (argc - optind < 2) {
        fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const std::string output_path = argv[optind];
    part_set set;
    read_part_arguments(argv + optind + 1, argc - optind - 1, &set);
    // The check follows the reading because a base stands for part names that are known only then.
    // Returning here is fine, as the output buffer does not exist yet.
    for (const part_file& file : set.files) {
        if (!output_is_not_input("join", output_path, file.name))
            return EXIT_JOB_FAILED;
    }

    byte_buffer output;
    byte_buffer_init(&output);
    int status = 0;
    const part_set_verdict verdict = part_set_restore(&set, &output);
    std::string error;
    if (verdict.fault != PART_SOUND) {
        print_error("join", verdict.message);
        status = EXIT_JOB_FAILED;
    } else if (!write_output(output_path, byte_buffer_data(&output), byte_buffer_length(&output),
                             &error)) {
        print_error("join", error);
        status = EXIT_JOB_FAILED;
    }
    byte_buffer_release(&output);
    return status;
}
