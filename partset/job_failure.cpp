/*
 * Hands a failure of the job to the installed handler, or writes it to the log when there is none.
 * A handler replaces the log entirely, and an unreadable input is worded differently on each
 * route.
 */
#include "job_failure.h"

#include <cctype>

#include "file_system.h"
#include "log_channel.h"

namespace {
job_failure_handler s_handler = nullptr;
}  // namespace

void job_failure_set_handler(job_failure_handler handler)
{
    s_handler = handler;
}

void job_fail(const std::string& message, const std::string& reason)
{
    if (s_handler != nullptr) {
        s_handler(message, reason);
        return;
    }
    std::string line = message;
    // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte can be.
    if (!line.empty())
        line[0] = static_cast<char>(toupper(static_cast<unsigned char>(line[0])));
    log_printf("Error: %s\n", line.c_str());
    if (!reason.empty())
        log_printf("Reason: %s\n", reason.c_str());
}

void job_fail_input(const std::string& path, const std::string& reason)
{
    if (s_handler != nullptr) {
        s_handler("cannot read " + file_name_shown(path), reason);
        return;
    }
    log_printf("Can't open file \"%s\" for input.\n", file_name_shown(path).c_str());
    log_printf("Reason: %s\n", reason.c_str());
}
