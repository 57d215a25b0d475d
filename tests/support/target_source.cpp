/*
 * Loads a target source as text and picks single definitions out of it by plain text search. Both
 * lookups accept a name only at the start of a line and move on to its next occurrence when the
 * rest doesn't fit.
 */
#include "target_source.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "test_support.h"

std::string target_source(const std::string& file)
{
    const std::vector<uint8_t> bytes = read_file(std::string(TARNVOLDE_TARGET_DIR) + "/" + file);
    return std::string(bytes.begin(), bytes.end());
}

long target_constant(const std::string& text, const std::string& name)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && text[at - 1] != '\n')
            continue;
        size_t next = text.find_first_not_of(" \t", at + name.size());
        // Looking for LEN passes over "LENGTH = 4": the next character is G, not '='.
        if (next == std::string::npos || text[next] != '=')
            continue;
        next = text.find_first_not_of(" \t", next + 1);
        if (next != std::string::npos && isdigit(static_cast<unsigned char>(text[next])))
            return strtol(text.c_str() + next, nullptr, 10);
    }
    return -1;
}

std::string target_string(const std::string& text, const std::string& name)
{
    const std::string start = ".define " + name + " \"";
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        if (at > 0 && text[at - 1] != '\n')
            continue;
        const size_t first = at + start.size();
        const size_t end = text.find('"', first);
        // The closing quote must come before the line's end; a last line without a newline also
        // passes, since npos exceeds any position.
        if (end != std::string::npos && text.find('\n', first) > end)
            return text.substr(first, end - first);
    }
    return "";
}
