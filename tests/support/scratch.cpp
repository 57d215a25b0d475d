/*
 * Gives a test a folder of its own and the file helpers that work in it. The constructor makes the
 * folder, and the destructor removes it with its contents, so paths taken from File are good only
 * while the object lives. A part set is read back with read_part_files, whose result
 * joined_payloads turns into one stream.
 */
#include "scratch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

ScratchDir::ScratchDir()
{
    // A TMPDIR that is set but empty counts as unset.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") +
                          "/tarnvolde-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the real name only after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::set<std::string> ScratchDir::Listing(const std::string& sub) const
{
    std::set<std::string> names;
    // A folder that cannot be opened gives an empty set, the same as an empty one.
    DIR* folder = opendir(sub.empty() ? m_path.c_str() : File(sub).c_str());
    while (const dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    if (folder != nullptr)
        closedir(folder);
    return names;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool file_exists(const std::string& path)
{
    // Any kind of entry counts, folders included.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::vector<uint8_t>> read_part_files(const std::string& base)
{
    std::vector<std::vector<uint8_t>> parts;
    // The suffix is two lower-case hex digits: part 10 is ".0a" and part 255, the last that fits,
    // is ".ff".
    for (int index = 1; index <= 255; ++index) {
        char suffix[8];
        snprintf(suffix, sizeof suffix, ".%02x", index);
        if (!file_exists(base + suffix))
            break;
        parts.push_back(read_file(base + suffix));
    }
    return parts;
}

std::vector<uint8_t> joined_payloads(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t>& part : parts) {
        // The first 16 bytes of each part are left out of the stream. A part of exactly 16 bytes
        // adds nothing, and a shorter one is skipped.
        if (part.size() >= 16)
            stream.insert(stream.end(), part.begin() + 16, part.end());
    }
    return stream;
}
