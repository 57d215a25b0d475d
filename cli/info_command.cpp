/*
 * Reports on a part set without writing a file: the named parts are read, each gets a line, and
 * then the set is restored into a buffer that serves only to reach a verdict. A part can look
 * sound on its own while the set is still refused, so the exit status follows the set's verdict
 * alone.
 */
#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "file_system.h"
#include "part_arguments.h"
#include "part_joiner.h"

namespace {

const char USAGE[] =
    "Usage: tarnvolde-cli info BASE|PART...\n"
    "Show the header of every part of a set, one line per part, and whether the\n"
    "set restores its file (checked as 'join' checks it, writing nothing). BASE and\n"
    "PART are taken as 'join' takes them. The status is 0 only when the set\n"
    "verifies.\n"
    "\n"
    "  -h, --help  show this help\n";

void print_part(const part_file& file)
{
    const std::string name = file_name_shown(file.name);
    // Only a sound part has its header fields and payload size printed; any other shows its
    // problem text instead.
    if (file.fault != PART_SOUND) {
        printf("%s: %s\n", name.c_str(), file.problem.c_str());
        return;
    }
    const part_header& header = file.header;
    // The stored index counts from 0, so index 0 with a count of 3 prints "part 1 of 3". The
    // payload is the file's size less its header.
    printf("%s: part %u of %u, %u payload bytes, input length %u, checksum 0x%04x\n", name.c_str(),
           header.index + 1u, unsigned(header.count),
           unsigned(file.bytes.size() - PART_HEADER_SIZE), header.input_length,
           unsigned(header.checksum));
}

}  // namespace

int info_command(int argc, char** argv)
{
    const int parsed = parse_help_option(argc, argv, USAGE);
    if (parsed >= 0)
        return parsed;
    if (argc - optind < 1) {
        fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    part_set set;
    read_part_arguments(argv + optind, argc - optind, &set);
    for (const part_file& file : set.files)
        print_part(file);

    byte_buffer output;
    byte_buffer_init(&output);
    const part_set_verdict verdict = part_set_restore(&set, &output);
    const size_t parts = set.files.size();
    // files[0] is read only once the set has verified; a refused set prints the verdict's message
    // instead.
    if (verdict.fault == PART_SOUND)
        printf("set: verified, %u %s %d bytes with checksum 0x%04x\n", unsigned(parts),
               parts == 1 ? "part restores" : "parts restore", byte_buffer_length(&output),
               unsigned(set.files[0].header.checksum));
    else
        printf("set: refused, %s\n", verdict.message.c_str());
    byte_buffer_release(&output);
    return verdict.fault == PART_SOUND ? 0 : EXIT_JOB_FAILED;
}
