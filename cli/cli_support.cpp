#include "cli_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/strconv.h>

#include "log_channel.h"

bool parse_number_option(const char* option, const char* text, long min, long max, long* value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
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
    optind = 1;
    const int c = getopt_long(argc, argv, "h", OPTIONS, nullptr);
    if (c == -1)
        return -1;
    fputs(usage, c == 'h' ? stdout : stderr);
    return c == 'h' ? 0 : EXIT_USAGE;
}

bool path_argument(const char* command, const char* text, wxString* path)
{
    *path = wxString(text, wxConvFile);
    if (path->empty() && text[0] != 0) {
        print_error(command, std::string("cannot use the path ") + text +
                                 ": it is not valid in the file system's encoding");
        return false;
    }
    return true;
}

std::string shown_text(const wxString& text)
{
    // A text the file system's encoding cannot show comes out as UTF-8.
    const wxScopedCharBuffer bytes = text.fn_str();
    if (bytes.data() == nullptr || (bytes.length() == 0 && !text.empty()))
        return std::string(text.utf8_str());
    return std::string(bytes.data(), bytes.length());
}

static void stdout_sink(void*, const char* format, va_list args)
{
    char text[LOG_BUFFER_SIZE];
    fputs(log_format(text, format, args), stdout);
}

void log_to_stdout(bool quiet)
{
    log_channel_set_sink(quiet ? nullptr : stdout_sink, nullptr);
}

void print_error(const char* command, const std::string& message)
{
    fprintf(stderr, "tarnvolde-cli %s: %s\n", command, message.c_str());
}

static bool write_all(int fd, const uint8_t* data, int32_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<int32_t>(written);
    }
    return true;
}

bool write_file_atomically(const std::string& path, const uint8_t* data, int32_t length,
                           std::string* error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot create a file beside " + path + ": " + strerror(errno);
        return false;
    }
    bool ok = write_all(fd, data, length);
    int saved = errno;
    // Readable like any file the user creates; mkstemp makes it private.
    const mode_t mask = umask(0);
    umask(mask);
    if (ok && fchmod(fd, 0666 & ~mask) != 0) {
        ok = false;
        saved = errno;
    }
    if (ok && fsync(fd) != 0) {
        ok = false;
        saved = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        *error = "cannot write " + path + ": " + strerror(saved);
    }
    return ok;
}
