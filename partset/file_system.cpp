// What every system's file_system implementation shares.
#include "file_system.h"

namespace {

enum { READ_BLOCK = 1 << 16 };

// The length of the UTF-8 sequence at `at`, or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
size_t utf8_sequence_length(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80;  // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

}  // namespace

file_read_status input_file_read_whole(input_file* file, int64_t size, int32_t limit,
                                       byte_buffer* buffer, int64_t* too_large, std::string* reason)
{
    if (size > limit) {
        input_file_close(file);
        *too_large = size;
        return FILE_READ_TOO_LARGE;
    }
    const int32_t old_length = byte_buffer_length(buffer);
    // A file's length known: one allocation rather than doubling up to it.
    if (size > 0 && int64_t(old_length) + size <= BYTE_BUFFER_MAX)
        byte_buffer_reserve(buffer, old_length + int32_t(size));
    file_read_status status = FILE_READ_DONE;
    int64_t total = 0;
    uint8_t block[READ_BLOCK];
    for (;;) {
        size_t got = 0;
        if (!input_file_read(file, block, sizeof block, &got, reason)) {
            status = FILE_READ_FAILED;
            break;
        }
        if (got == 0)
            break;
        // A file that grew since it was measured, or a pipe that goes on.
        if (total + int64_t(got) > limit) {
            *too_large = -1;
            status = FILE_READ_TOO_LARGE;
            break;
        }
        byte_buffer_append(buffer, block, int32_t(got));
        total += int64_t(got);
    }
    input_file_close(file);
    if (status != FILE_READ_DONE)
        buffer->length = old_length;
    return status;
}

file_read_status file_read_whole(const std::string& path, int32_t limit, byte_buffer* buffer,
                                 int64_t* too_large, std::string* reason)
{
    input_file file;
    int64_t size = -1;
    if (!input_file_open(&file, path, &size, reason))
        return FILE_READ_FAILED;
    return input_file_read_whole(&file, size, limit, buffer, too_large, reason);
}

std::string file_too_large_text(const std::string& path, int64_t size, int32_t limit)
{
    std::string text = file_name_shown(path) + " is ";
    if (size >= 0)
        text += std::to_string(size) + " bytes, ";
    text += "more than the limit of " + std::to_string(limit) + " bytes";
    if (limit % (1 << 30) == 0)
        text += " (" + std::to_string(limit >> 30) + " GiB)";
    else if (limit % (1 << 20) == 0)
        text += " (" + std::to_string(limit >> 20) + " MiB)";
    return text;
}

bool file_read_bounded(const std::string& path, size_t limit, std::vector<uint8_t>* bytes,
                       std::string* reason)
{
    input_file file;
    int64_t size = -1;
    if (!input_file_open(&file, path, &size, reason))
        return false;
    bytes->resize(limit);
    size_t got = 0;
    bool read = true;
    while (got < limit) {
        size_t count = 0;
        read = input_file_read(&file, bytes->data() + got, limit - got, &count, reason);
        if (!read || count == 0)
            break;
        got += count;
    }
    input_file_close(&file);
    bytes->resize(got);
    return read;
}

std::string file_name_shown(const std::string& path)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string shown;
    for (size_t at = 0; at < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[at]);
        const size_t length = utf8_sequence_length(path, at);
        // C0 and C1 controls and DEL could move the cursor or end a line.
        const unsigned char next = at + 1 < path.size() ? static_cast<unsigned char>(path[at + 1]) : 0;
        const bool control = (length == 1 && (c < 0x20 || c == 0x7F)) ||
                             (length == 2 && c == 0xC2 && next < 0xA0);
        if (length == 0 || control) {
            shown += "\\x";
            shown += HEX[c >> 4];
            shown += HEX[c & 15];
            ++at;
            continue;
        }
        shown.append(path, at, length);
        at += length;
    }
    return shown;
}
