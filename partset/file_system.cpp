// What every system's file_system implementation shares.
#include "file_system.h"

namespace {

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
