/*
 * Turns the command line into the arguments of one SplitJob and runs it. Options are tried as
 * crunch options first, then as the split's own, and what is left goes to shared_option. Explicit
 * sizes are held back until the loop ends, so they override a preset wherever it stands. The sizes
 * are checked against the disk kind before the job starts, and the job's result decides the exit
 * status.
 */
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "crunch_options.h"
#include "part_sizes.h"
#include "split_job.h"

namespace {

const std::string USAGE = std::string(
    "Usage: tarnvolde-cli split INPUT [OUTPUT_BASE] [OPTIONS]\n"
    "Crunch INPUT and cut the stream into the part files OUTPUT_BASE.01, .02, ...\n"
    "(OUTPUT_BASE is INPUT when left out): the window's \"Go!\" job. Parts are\n"
    "numbered in hex: .09, .0a ... .0f, .10, up to .ff. The log goes to standard\n"
    "output as the window shows it, failures to standard error; the status is 0\n"
    "only when the job ended with \"READY.\". A split replaces the set of the same\n"
    "base that an earlier split wrote, as the window does: its parts and disk\n"
    "images, those it does not write again removed (no -f is needed).\n"
    "\n"
    "  --first KIB          size of the first part file, 50 to 1024 (default 140)\n"
    "  --next KIB           size of every later part file, 50 to 1024 (default 164)\n"
    "  --preset 1541|1581   both sizes for one disk drive: 140 and 164, or 760 and\n"
    "                       783; --first and --next still override it\n"
    "  --d64, --d81         also write every part into a disk image of its own,\n"
    "                       OUTPUT_BASE.01.d64 (1541) or OUTPUT_BASE.01.d81 (1581);\n"
    "                       the first also gets TVJOIN, the joiner for the C64,\n"
    "                       when it fits (one kind only)\n") +
    CRUNCH_OPTIONS_HELP +
    "  -q, --quiet          do not print the log (failures still go to standard\n"
    "                       error)\n"
    "  -V, --version        show the version\n"
    "  -h, --help           show this help\n";

}  // namespace

int split_command(int argc, char** argv)
{
    static const std::vector<option> OPTIONS = with_shared_options(
        with_crunch_options({
            {"first", required_argument, nullptr, 'F'},
            {"next", required_argument, nullptr, 'N'},
            {"preset", required_argument, nullptr, 'P'},
            {"d64", no_argument, nullptr, '4'},
            {"d81", no_argument, nullptr, '8'},
        }),
        "q");
    // The 1541 sizes hold unless --preset or an explicit size changes them; --d81 alone picks the
    // image kind and leaves the sizes as they are.
    part_sizes sizes = part_sizes_preset(DISK_D64);
    // 0 means "not given"; it cannot be a real choice, since the help puts the smallest size at
    // 50.
    long chosenFirst = 0;
    long chosenNext = 0;
    crunch_settings settings = crunch_settings_default();
    disk_kind images = DISK_NONE;
    shared_options shared = {false, false};
    optind = 1;
    // Together with the leading colon in the option string this silences getopt's own messages. A
    // missing argument then comes back as ':' and an unknown option as '?', and both reach the
    // default case.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":qh", OPTIONS.data(), nullptr)) != -1) {
        // A positive result is the exit status, 0 means the option was applied, and -1 sends the
        // code on to the switch.
        const int applied = apply_crunch_option("split", c, optarg, &settings);
        if (applied > 0)
            return applied;
        if (applied == 0)
            continue;
        switch (c) {
        case 'F':
            if (!parse_number_option("split", "--first", optarg, PART_SIZE_MIN_KIB, PART_SIZE_MAX_KIB,
                                     &chosenFirst))
                return EXIT_USAGE;
            break;
        case 'N':
            if (!parse_number_option("split", "--next", optarg, PART_SIZE_MIN_KIB, PART_SIZE_MAX_KIB,
                                     &chosenNext))
                return EXIT_USAGE;
            break;
        // A repeated --preset replaces both sizes, so the last one counts.
        case 'P':
            if (strcmp(optarg, "1541") == 0) {
                sizes = part_sizes_preset(DISK_D64);
            } else if (strcmp(optarg, "1581") == 0) {
                sizes = part_sizes_preset(DISK_D81);
            } else {
                print_error("split", "--preset must be 1541 or 1581");
                return EXIT_USAGE;
            }
            break;
        case '4':
        case '8': {
            const disk_kind chosen = c == '4' ? DISK_D64 : DISK_D81;
            // Repeating the same image option is harmless; only a change of kind is refused.
            if (images != DISK_NONE && images != chosen)
                return usage_error("split", "--d64 and --d81 exclude each other: a set has images of one kind",
                                   USAGE);
            images = chosen;
            break;
        }
        default: {
            // A status of 0 or more ends the command; a negative one means the option was noted in
            // `shared` and parsing goes on.
            const int status = shared_option(c, "split", argv, USAGE, &shared);
            if (status >= 0)
                return status;
        }
        }
    }
    const int paths = argc - optind;
    if (paths < 1 || paths > 2)
        return usage_error("split", "an INPUT and at most one OUTPUT_BASE are needed", USAGE);
    // Like moving a slider after pressing a preset button.
    if (chosenFirst != 0)
        sizes.first_kib = static_cast<uint32_t>(chosenFirst);
    // Each size is overridden on its own: --first 200 --preset 1581 gives 200 and 783 KiB, the
    // same as with the options swapped.
    if (chosenNext != 0)
        sizes.next_kib = static_cast<uint32_t>(chosenNext);
    // Refuse at once when a part could not go on its disk, rather than
    // after the crunch.
    std::string misfit;
    // Without an image option there is no disk to fit, so the sizes are not checked here.
    if (images != DISK_NONE && !part_sizes_fit_disk(&sizes, images, &misfit)) {
        print_error("split", misfit);
        return EXIT_USAGE;
    }

    // The log is routed before the job is built, so whatever the job logs already follows --quiet.
    log_to("split", stdout, shared.quiet);
    // Paths are the bytes the system gave, handed on unchanged.
    SplitJob job(argv[optind], argv[optind + paths - 1], sizes.first_kib << 10, sizes.next_kib << 10, settings,
                 images);
    // With one path, optind + paths - 1 is optind again, so INPUT doubles as the output base; with
    // two it is the second path. The sizes go in as bytes: 140 << 10 is 143360.
    const bool ready = job.Execute();
    fflush(stdout);
    return ready ? 0 : EXIT_JOB_FAILED;
}
