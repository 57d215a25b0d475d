#include "cli_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "fatal.h"
#include "file_system.h"
#include "job_failure.h"
#include "log_channel.h"
#include "text_format.h"

namespace {

bool is_terminal(FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace

void cli_write(FILE* stream, const std::string& text)
{
#ifdef _WIN32
    // A console shows narrow text in its code page; its wide function takes
    // every character.
    HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if ((stream == stdout || stream == stderr) && GetConsoleMode(console, &mode)) {
        fflush(stream);
        const std::wstring wide = utf16_of_utf8(text);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    fwrite(text.data(), 1, text.size(), stream);
}

void cli_printf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = text_format_list(format, args);
    va_end(args);
    cli_write(stream, text);
}

void print_error(const char* command, const std::string& message)
{
    fflush(stdout);
    cli_write(stderr, "tarnvolde-cli " + std::string(command) + ": " + message + "\n");
}

int usage_error(const char* command, const std::string& message, const std::string& usage)
{
    print_error(command, message);
    cli_write(stderr, usage);
    return EXIT_USAGE;
}

bool parse_number_option(const char* command, const char* option, const char* text, long min,
                         long max, long* value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || parsed < min || parsed > max) {
        print_error(command, text_format("%s must be a number from %ld to %ld", option, min, max));
        return false;
    }
    *value = parsed;
    return true;
}

std::vector<option> with_shared_options(std::vector<option> own, const char* short_options)
{
    if (strchr(short_options, 'q') != nullptr)
        own.push_back({"quiet", no_argument, nullptr, 'q'});
    if (strchr(short_options, 'f') != nullptr)
        own.push_back({"force", no_argument, nullptr, 'f'});
    own.push_back({"help", no_argument, nullptr, 'h'});
    own.push_back({nullptr, 0, nullptr, 0});
    return own;
}

int shared_option(int c, const char* command, char** argv, const std::string& usage,
                  shared_options* shared)
{
    // The option as the user wrote it: a long one stands whole before optind
    // (its value after "=" left out), a short one is optopt.
    const std::string last = optind > 0 ? argv[optind - 1] : "";
    const std::string written = last.rfind("--", 0) == 0 ? last.substr(0, last.find('='))
                                                         : std::string("-") + char(optopt);
    switch (c) {
    case 'q':
        shared->quiet = true;
        return -1;
    case 'f':
        shared->force = true;
        return -1;
    case 'h':
        cli_write(stdout, usage);
        return 0;
    case ':':
        return usage_error(command, "option " + written + " needs a value", usage);
    default:
        return usage_error(command, "unknown option " + written, usage);
    }
}

int parse_shared_options(int argc, char** argv, const char* command, const char* short_options,
                         const std::string& usage, shared_options* shared)
{
    const std::vector<option> options = with_shared_options({}, short_options);
    const std::string optstring = std::string(":") + short_options + "h";
    optind = 1;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, optstring.c_str(), options.data(), nullptr)) != -1) {
        const int status = shared_option(c, command, argv, usage, shared);
        if (status >= 0)
            return status;
    }
    return -1;
}

bool is_standard_stream(const std::string& path)
{
    return path == "-";
}

namespace {

const char* s_command = "";
FILE* s_log = stdout;
bool s_flush_every_message = false;

void log_sink_to_stream(void*, const char* format, va_list args)
{
    const std::string text = log_format(format, args);
    cli_write(s_log, text);
    // Flushed here rather than by line buffering, which Windows' C library
    // does not know.
    if (s_flush_every_message || text.find('\n') != std::string::npos)
        fflush(s_log);
}

void report_job_failure(const std::string& message, const std::string& reason)
{
    print_error(s_command, reason.empty() ? message : message + ": " + reason);
}

// A fatal failure of the cruncher ends the process: temporary outputs go,
// and the message reaches standard error even when the log is silenced. A
// user learns what happened, with the command's prefix, and status 1 as for
// any failed job.
void report_fatal(int, fatal_channel, const char* message)
{
    output_file_abandon_all();
    std::string text = message;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // The cruncher's own words (its source file and line) stay in the log.
    if (fatal_message_is_out_of_memory(message))
        print_error(s_command, "out of memory: the job needs more memory than the system gives it");
    else
        print_error(s_command, "internal error: " + text);
    fflush(nullptr);
    _exit(EXIT_JOB_FAILED);
}

}  // namespace

void log_to(const char* command, FILE* stream, bool quiet)
{
    s_command = command;
    s_log = stream;
    // A terminal shows every meter cell as it comes; a pipe or file gets
    // every line once it is complete.
    s_flush_every_message = is_terminal(stream);
    log_channel_set_sink(quiet ? nullptr : log_sink_to_stream, nullptr);
    job_failure_set_handler(report_job_failure);
    fatal_set_handler(report_fatal);
    // Enough to format and print the message when memory has run out.
    fatal_keep_reserve(size_t{1} << 20);
}

bool output_is_not_input(const char* command, const std::string& output, const std::string& input)
{
    if (is_standard_stream(output) || is_standard_stream(input) || !file_same(output, input))
        return true;
    print_error(command, "the output " + file_name_shown(output) + " is the input file " +
                             file_name_shown(input) + "; choose another name");
    return false;
}

bool output_may_be_written(const char* command, const std::string& output, bool force)
{
    if (force)
        return true;
    if (is_standard_stream(output)) {
        if (!is_terminal(stdout))
            return true;
        print_error(command, "standard output is a terminal; -f writes the bytes to it");
        return false;
    }
    if (file_kind_of(output) != FILE_REGULAR)
        return true;
    print_error(command, file_name_shown(output) + " exists; -f replaces it");
    return false;
}

bool read_input(const char* command, const std::string& path, int32_t limit, byte_buffer* buffer)
{
    std::string reason;
    int64_t size = -1;
    file_read_status status;
    if (is_standard_stream(path)) {
        input_file file;
        int64_t known = -1;
        input_file_open_standard_input(&file, &known);
        status = input_file_read_whole(&file, known, limit, buffer, &size, &reason);
    } else {
        status = file_read_whole(path, limit, buffer, &size, &reason);
    }
    if (status == FILE_READ_TOO_LARGE)
        reason = file_too_large_text(size, limit);
    if (status == FILE_READ_DONE)
        return true;
    const std::string name = is_standard_stream(path) ? "standard input" : file_name_shown(path);
    print_error(command, "cannot read " + name + ": " + reason);
    return false;
}

bool write_output(const char* command, const std::string& path, const uint8_t* data, int32_t length)
{
    output_file file;
    std::string reason;
    size_t failed = 0;
    const std::string name = is_standard_stream(path) ? "standard output" : file_name_shown(path);
    if (is_standard_stream(path)) {
        fflush(stdout);
        output_file_open_standard_output(&file);
    } else if (!output_file_open(&file, path, &reason)) {
        print_error(command, "cannot open " + name + " for writing: " + reason);
        return false;
    }
    if (!output_file_write(&file, data, static_cast<size_t>(length), &reason) ||
        !output_file_close(&file, &reason) || !output_file_commit(&file, 1, &failed, &reason)) {
        output_file_discard(&file);
        print_error(command, "cannot write " + name + ": " + reason);
        return false;
    }
    return true;
}
