/*
 * Supports the tests with log sinks, access to the corpus, conversions between vectors and byte
 * buffers, and repeatable data. The generated data depends only on sizes and seeds, so a failure
 * can be reproduced.
 */
#include "test_support.h"
#include "crunch_scope.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "decrunch.h"
#include "log_channel.h"

static void capture_sink(void* context, const char* format, va_list args)
{
    static_cast<std::string*>(context)->append(log_format(format, args));
}

LogCapture::LogCapture()
{
    // The sink gets the address of m_text, so the object must stay where it is while it captures.
    log_channel_set_sink(capture_sink, &m_text);
}

LogCapture::~LogCapture()
{
    // Clears the sink rather than putting back an earlier one: after a capture, log_to_stderr()
    // has to be called again.
    log_channel_set_sink(nullptr, nullptr);
}

static void stderr_sink(void*, const char* format, va_list args)
{
    fputs(log_format(format, args).c_str(), stderr);
}

void log_to_stderr()
{
    log_channel_set_sink(stderr_sink, nullptr);
}

std::string corpus_dir()
{
    const char* override_dir = getenv("TARNVOLDE_CORPUS");
    // The environment wins over the built-in folder, even when set to an empty string, which then
    // counts as absent.
    const std::string dir = override_dir != nullptr ? override_dir : TARNVOLDE_CORPUS_DIR;
    struct stat info;
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "";
    return dir;
}

std::vector<std::string> corpus_files()
{
    std::vector<std::string> names;
    const std::string dir = corpus_dir();
    if (dir.empty())
        return names;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info;
        // The dot test also drops the entries "." and "..".
        if (name[0] == '.' || name == "README.md" || name == "gen.py" || name == "SHA256SUMS")
            continue;
        if (stat((dir + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    closedir(folder);
    // readdir promises no order; sorting keeps runs comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, just like a file of no bytes.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

byte_buffer buffer_of(const std::vector<uint8_t>& bytes)
{
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    byte_buffer_append(&buffer, bytes.data(), static_cast<int32_t>(bytes.size()));
    return buffer;
}

std::vector<uint8_t> bytes_of(const byte_buffer& buffer)
{
    if (buffer.length == 0)
        return {};
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.length);
}

std::vector<uint8_t> random_bytes(size_t count, uint64_t seed)
{
    std::vector<uint8_t> bytes(count);
    random_source rng{seed};
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng.next());
    return bytes;
}

std::vector<uint8_t> runs_and_noise()
{
    std::vector<uint8_t> mixed;
    for (int k = 0; k < 30; ++k) {
        // Lengths go from 300 (k = 0) to 503 (k = 29); with the noise the whole is 13545 bytes.
        mixed.insert(mixed.end(), 300 + k * 7, static_cast<uint8_t>(k % 3));
        const std::vector<uint8_t> noise = random_bytes(50, static_cast<uint64_t>(k));
        mixed.insert(mixed.end(), noise.begin(), noise.end());
    }
    return mixed;
}

std::vector<uint8_t> near_copies(size_t size, uint64_t seed)
{
    const std::vector<uint8_t> block = random_bytes(512, seed);
    // Two bytes for each copy: where to change it, and the new value.
    const std::vector<uint8_t> changes = random_bytes(2 * (size / 512 + 1), seed + 1);
    std::vector<uint8_t> data;
    // Whole blocks are appended, so the data may overshoot before the final cut: size 1000 grows
    // to 1024 first.
    data.reserve(size + 512);
    for (size_t copy = 0; data.size() < size; ++copy) {
        const size_t start = data.size();
        data.insert(data.end(), block.begin(), block.end());
        // Doubling a byte gives even offsets from 0 to 510, which stay inside the 512-byte copy.
        data[start + changes[2 * copy] * 2] = changes[2 * copy + 1];
    }
    data.resize(size);
    return data;
}

std::vector<uint8_t> decrunched(const std::vector<uint8_t>& stream)
{
    byte_buffer output;
    byte_buffer_init(&output);
    const decrunch_status status =
        decrunch(stream.data(), static_cast<int32_t>(stream.size()), 1 << 26, &output);
    // The bytes are copied out before the release, which happens on failure as well.
    std::vector<uint8_t> data = status == DECRUNCH_OK ? bytes_of(output) : std::vector<uint8_t>();
    byte_buffer_release(&output);
    return data;
}

crunch_context* test_crunch()
{
    // Built on the first call and shared by all later callers until the program ends, so tests
    // using it work on the same context.
    static CrunchScope s_scope;
    return s_scope.Get();
}
