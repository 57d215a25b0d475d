/*
 * Turns the arguments of the `split` command into one SplitJob and runs it. A preset fills both
 * part sizes, while explicit sizes wait in variables of their own and are laid over it after the
 * option loop; crunch options go into the settings on the way. The path count and the fit on a
 * disk image are checked before the job is built, so a usage mistake costs no crunch. Bad
 * arguments end with EXIT_USAGE, a job that did not get ready with EXIT_JOB_FAILED.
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
    "(OUTPUT_BASE is INPUT when left out): the window's \"Go!\" job. Its log goes\n"
    "to standard output as the window shows it; the status is 0 only when the\n"
    "job ended with \"READY.\".\n"
    "\n"
    "  --first KIB          size of the first part file, 50 to 1024 (default 140)\n"
    "  --next KIB           size of every later part file, 50 to 1024 (default 164)\n"
    "  --preset 1541|1581   both sizes for one disk drive: 140 and 164, or 760 and\n"
    "                       783; --first and --next still override it\n"
    "  --d64, --d81         also write every part into a disk image of its own,\n"
    "                       OUTPUT_BASE.01.d64 (1541) or OUTPUT_BASE.01.d81 (1581);\n"
    "                       the first also gets TVJOIN, the joiner for the C64,\n"
    "                       when it fits\n") +
    CRUNCH_OPTIONS_HELP + "  -h, --help           show this help\n";

}  // namespace

int split_command(int argc, char** argv)
{
    // The last value of an entry comes back as `c` below. It must differ from the values of the
    // crunch options, because apply_crunch_option sees `c` before the switch does.
    static const std::vector<option> OPTIONS = with_crunch_options({
        {"first", required_argument, nullptr, 'f'},
        {"next", required_argument, nullptr, 'n'},
        {"preset", required_argument, nullptr, 'p'},
        {"d64", no_argument, nullptr, '4'},
        {"d81", no_argument, nullptr, '8'},
        {"help", no_argument, nullptr, 'h'},
    });
    part_sizes sizes = part_sizes_preset(DISK_D64);
    // 0 stands for "not given", which no accepted size can be, as the range starts at
    // PART_SIZE_MIN_KIB. Keeping the choice apart from `sizes` makes the option order irrelevant:
    // `--first 200 --preset 1581` gives 200 and 783 either way round.
    long chosenFirst = 0;
    long chosenNext = 0;
    crunch_settings settings = crunch_settings_default();
    disk_kind images = DISK_NONE;
    // getopt_long keeps its place in this global, so it is set before the scan; argv[0] is
    // skipped.
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, "h", OPTIONS.data(), nullptr)) != -1) {
        // A positive result is an exit status to pass on, 0 means the option was taken, and a
        // negative one leaves it to the switch.
        const int applied = apply_crunch_option(c, optarg, &settings);
        if (applied > 0)
            return applied;
        if (applied == 0)
            continue;
        switch (c) {
        case 'f':
            if (!parse_number_option("--first", optarg, PART_SIZE_MIN_KIB, PART_SIZE_MAX_KIB,
                                     &chosenFirst))
                return EXIT_USAGE;
            break;
        case 'n':
            if (!parse_number_option("--next", optarg, PART_SIZE_MIN_KIB, PART_SIZE_MAX_KIB,
                                     &chosenNext))
                return EXIT_USAGE;
            break;
        case 'p':
            if (strcmp(optarg, "1541") == 0) {
                sizes = part_sizes_preset(DISK_D64);
            } else if (strcmp(optarg, "1581") == 0) {
                sizes = part_sizes_preset(DISK_D81);
            } else {
                fprintf(stderr, "tarnvolde-cli: --preset must be 1541 or 1581\n");
                return EXIT_USAGE;
            }
            break;
        case '4':
            images = DISK_D64;
            break;
        // Only the image kind changes here: without a preset the sizes stay 140 and 164. When both
        // image options are given, the later one wins.
        case '8':
            images = DISK_D81;
            break;
        case 'h':
            fputs(USAGE.c_str(), stdout);
            return 0;
        // getopt_long also lands here for an unknown option or a missing argument, so the usage
        // goes to stderr, unlike the requested help.
        default:
            fputs(USAGE.c_str(), stderr);
            return EXIT_USAGE;
        }
    }
    // With one path, optind + paths - 1 is the input's own index, so the input doubles as the
    // output base; with two it is the second path.
    const int paths = argc - optind;
    if (paths < 1 || paths > 2) {
        fputs(USAGE.c_str(), stderr);
        return EXIT_USAGE;
    }
    // Like moving a slider after pressing a preset button.
    if (chosenFirst != 0)
        sizes.first_kib = static_cast<uint32_t>(chosenFirst);
    if (chosenNext != 0)
        sizes.next_kib = static_cast<uint32_t>(chosenNext);
    // Refuse at once when a part could not go on its disk, rather than
    // after the crunch.
    std::string misfit;
    if (images != DISK_NONE && !part_sizes_fit_disk(&sizes, images, &misfit)) {
        print_error("split", misfit);
        return EXIT_USAGE;
    }

    log_to_stdout(false);
    // Paths are the bytes the system gave, handed on unchanged.
    SplitJob job(argv[optind], argv[optind + paths - 1], sizes.first_kib << 10, sizes.next_kib << 10, settings,
                 images);
    const bool ready = job.Execute();
    fflush(stdout);
    return ready ? 0 : EXIT_JOB_FAILED;
}
