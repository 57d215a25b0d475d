/*
 * Gives the subcommands their option parsing, log routing and whole-file input and output. Most
 * helpers print their own failure and return false or a status, while write_output hands its text
 * back for the caller to print. log_to_stdout sets the log sink and the fatal handler, so a
 * command calls it before the work that may log or fail fatally.
 */
#include "cli_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "fatal.h"
#include "file_system.h"
#include "log_channel.h"

bool parse_number_option(const char* option, const char* text, long min, long max, long* value)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so a stale value would
    // reject a good number.
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    // end == text catches text without digits, and *end catches a tail: "12k" parses as 12 but is
    // refused. *value stays as it was on failure.
    if (errno != 0 || end == text || *end != 0 || parsed < min || parsed > max) {
        fprintf(stderr, "tarnvolde-cli: %s must be a number from %ld to %ld\n", option, min, max);
        return false;
    }
    *value = parsed;
    return true;
}

int parse_help_option(int argc, char** argv, const char* usage)
{
    static const option OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt keeps its position in a global; 1 is the first argument after the subcommand's name.
    optind = 1;
    const int c = getopt_long(argc, argv, "h", OPTIONS, nullptr);
    if (c == -1)
        return -1;
    fputs(usage, c == 'h' ? stdout : stderr);
    return c == 'h' ? 0 : EXIT_USAGE;
}

static void stdout_sink(void*, const char* format, va_list args)
{
    fputs(log_format(format, args).c_str(), stdout);
}

// A fatal failure of the cruncher ends the process: temporary outputs go,
// and the message reaches standard error even when the log is silenced.
static void report_fatal(int, fatal_channel channel, const char* message)
{
    output_file_abandon_all();
    // Log text still buffered comes out before the message on standard error.
    fflush(stdout);
    if (channel == FATAL_VIA_LOG)
        fprintf(stderr, "tarnvolde-cli: %s", message);
}

void log_to_stdout(bool quiet)
{
    // Quiet only removes the sink; the fatal handler is installed either way.
    log_channel_set_sink(quiet ? nullptr : stdout_sink, nullptr);
    fatal_set_handler(report_fatal);
}

void print_error(const char* command, const std::string& message)
{
    fprintf(stderr, "tarnvolde-cli %s: %s\n", command, message.c_str());
}

bool output_is_not_input(const char* command, const std::string& output, const std::string& input)
{
    if (!file_same(output, input))
        return true;
    print_error(command, "the output " + file_name_shown(output) + " is the input file " +
                             file_name_shown(input) + "; choose another name");
    return false;
}

bool read_input(const char* command, const std::string& path, int32_t limit, byte_buffer* buffer)
{
    std::string reason;
    int64_t size = 0;
    switch (file_read_whole(path, limit, buffer, &size, &reason)) {
    case FILE_READ_DONE:
        return true;
    case FILE_READ_FAILED:
        print_error(command, "cannot read " + file_name_shown(path) + ": " + reason);
        return false;
    case FILE_READ_TOO_LARGE:
        print_error(command, file_too_large_text(path, size, limit));
        return false;
    }
    return false;
}

bool write_output(const std::string& path, const uint8_t* data, int32_t length, std::string* error)
{
    output_file file;
    std::string reason;
    size_t failed = 0;
    if (!output_file_open(&file, path, &reason)) {
        *error = "cannot open " + file_name_shown(path) + " for writing: " + reason;
        return false;
    }
    // The steps short-circuit, so a failed write is neither closed nor committed but discarded,
    // and `reason` comes from the step that failed. `length` must not be negative, as the cast
    // would make it huge.
    if (!output_file_write(&file, data, static_cast<size_t>(length), &reason) ||
        !output_file_close(&file, &reason) || !output_file_commit(&file, 1, &failed, &reason)) {
        output_file_discard(&file);
        *error = "cannot write " + file_name_shown(path) + ": " + reason;
        return false;
    }
    return true;
}
