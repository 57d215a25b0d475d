// A scratch folder for a test's files, and what the tests do with files in
// it: write them, look for them, list the folder, read a part set back.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

// A fresh folder under the temporary folder ($TMPDIR, else /tmp), removed
// with all it holds when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // The names in the folder (or in its subfolder `sub`): what a command
    // left behind.
    std::set<std::string> Listing(const std::string& sub = "") const;

private:
    std::string m_path;
};

// Writes `bytes` as the whole file `path`; fails the test if it cannot.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

bool file_exists(const std::string& path);

// The part files base.01, base.02, ... up to the first that is missing.
std::vector<std::vector<uint8_t>> read_part_files(const std::string& base);

// The payloads of a part set joined in order: the crunched stream.
std::vector<uint8_t> joined_payloads(const std::vector<std::vector<uint8_t>>& parts);
