// The part writer: how a stream is cut, what every file holds, and how a
// failing write ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log_channel.h"
#include "part_set.h"
#include "scratch.h"
#include "split_job.h"
#include "test_support.h"

namespace {

// Made-up values that have nothing to do with the streams written below. The writer has to copy
// both into the headers as given, without working them out or checking them.
const uint32_t INPUT_LENGTH = 0x00ABCDEF;
const uint16_t CHECKSUM = 0xBEEF;

// The result of a write together with the log text it produced, since the tests check both.
struct Written {
    bool ok;
    std::string log;
};

Written write_parts(const std::string& base, uint32_t first_kib, uint32_t next_kib,
                    const std::vector<uint8_t>& stream)
{
    // The capture has to be in place before the job runs, or the lines it logs would be missed.
    LogCapture log;
    // Sizes are given in KiB and passed on in bytes: 140 << 10 is 143360, header included.
    SplitJob job("", base, first_kib << 10, next_kib << 10);
    const bool ok = job.WriteParts(stream.data(), static_cast<uint32_t>(stream.size()), INPUT_LENGTH,
                                   CHECKSUM);
    return {ok, log.Text()};
}

// The progress line expected for one file. Both numbers include headers: the size of this file,
// then the sum over the set.
std::string writing_line(uint32_t size, uint32_t set_size, const std::string& name)
{
    return "Writing " + std::to_string(size) + " of " + std::to_string(set_size) + " bytes to " +
           name + "...\n";
}

TEST(PartWriter, CutsTheStreamIntoFullPartsAndARest)
{
    // The length counts stream bytes, the sizes are whole files with their 16 byte headers. A
    // stream of 143345 bytes fills the first part with 143344 and leaves one byte, so the second
    // file has 17. Of 2000000 bytes the 1581 parts take 778224 and 801776, and the remaining
    // 420000 make a file of 420016.
    const struct {
        uint32_t first_kib, next_kib, length;
        std::vector<size_t> sizes;
    } cases[] = {
        // 1541 preset: up to 143344 payload bytes in the first part, 167920 later.
        {140, 164, 143344, {143360}},
        {140, 164, 143345, {143360, 17}},
        {140, 164, 300000, {143360, 156672}},
        {140, 164, 311264, {143360, 167936}},
        {140, 164, 311265, {143360, 167936, 17}},
        // 1581 preset.
        {760, 783, 2000000, {778240, 801792, 420016}},
        // A later part larger than the first one, or smaller.
        {50, 1024, 51185, {51200, 17}},
        {1024, 50, 1048561, {1048576, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first_kib) + "/" + std::to_string(c.next_kib) + " KiB, " +
                     std::to_string(c.length) + " bytes");
        ScratchDir dir;
        const std::string base = dir.File("set");
        const std::vector<uint8_t> stream = random_bytes(c.length, c.length);
        const Written written = write_parts(base, c.first_kib, c.next_kib, stream);
        ASSERT_TRUE(written.ok) << written.log;

        const std::vector<std::vector<uint8_t>> parts = read_part_files(base);
        // Has to be an ASSERT, because the loop below uses the position of each part to index the
        // expected sizes.
        ASSERT_EQ(parts.size(), c.sizes.size());
        // For 143345 stream bytes in two parts this is 143345 + 32 = 143377.
        const uint32_t set_size = c.length + 16 * static_cast<uint32_t>(c.sizes.size());
        std::string expected_log;
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE("part " + std::to_string(i));
            EXPECT_EQ(parts[i].size(), c.sizes[i]);
            // The count is the same in each header and must be known before the first part is
            // written; the index follows the position.
            part_header header = {INPUT_LENGTH, CHECKSUM, static_cast<uint8_t>(i),
                                  static_cast<uint8_t>(parts.size())};
            uint8_t expected_header[PART_HEADER_SIZE];
            part_header_encode(&header, expected_header);
            EXPECT_EQ(std::vector<uint8_t>(parts[i].begin(), parts[i].begin() + PART_HEADER_SIZE),
                      std::vector<uint8_t>(expected_header, expected_header + PART_HEADER_SIZE));
            expected_log += writing_line(static_cast<uint32_t>(c.sizes[i]), set_size,
                                         part_set_file_name(base, static_cast<uint32_t>(i)));
        }
        // Joining the payloads again shows that no byte is lost, repeated or moved at a cut.
        EXPECT_TRUE(joined_payloads(parts) == stream);
        EXPECT_EQ(written.log, expected_log);
    }
}

TEST(PartWriter, WritesTheHeaderThenThePayload)
{
    ScratchDir dir;
    // Three stream bytes make one file of 19 bytes. Its length field 0x00ABCDEF is stored as EF CD
    // AB 00, its index is 0 and its count 1.
    const Written written = write_parts(dir.File("abc"), 140, 164, {0xA1, 0xB2, 0xC3});
    ASSERT_TRUE(written.ok);
    const std::vector<uint8_t> expected = {'t',  'a',  'r',  'n',  'v', 'o', 'l',  'd',  0xEF, 0xCD,
                                           0xAB, 0x00, 0xEF, 0xBE, 0,   1,   0xA1, 0xB2, 0xC3};
    EXPECT_EQ(read_file(dir.File("abc.01")), expected);
}

TEST(PartWriter, A255PartSetIsWrittenAndA256PartSetNotAtAll)
{
    // With 50 KiB parts each carries 51184 payload bytes.
    const uint32_t most = 255 * 51184;
    {
        ScratchDir dir;
        const Written written = write_parts(dir.File("big"), 50, 50, std::vector<uint8_t>(most, 0x55));
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(read_part_files(dir.File("big")).size(), 255u);
        // ff is 255 in hexadecimal, the name of the last part a set can have.
        EXPECT_TRUE(file_exists(dir.File("big.ff")));
    }
    {
        // The folder is new, so a big.01 found here could not be left over from the set written
        // above.
        ScratchDir dir;
        const Written written =
            write_parts(dir.File("big"), 50, 50, std::vector<uint8_t>(most + 1, 0x55));
        EXPECT_FALSE(written.ok);
        // The log holds no progress line: the number of parts is worked out and refused before a
        // first file is created.
        EXPECT_EQ(written.log, "Error: The stream needs 256 parts, a set holds at most 255\n");
        EXPECT_FALSE(file_exists(dir.File("big.01")));
    }
}

// Lowers the largest file this process may write, and lets an oversized
// write come up short instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit fails
        // with an error that the writer can report.
        m_handler = signal(SIGXFSZ, SIG_IGN);
        // Starting from the saved values leaves the hard limit as it is and lowers just the soft
        // one. A process may raise its soft limit again up to the hard one, which the destructor
        // depends on.
        rlimit lower = m_saved;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Puts back both the limit and the handler, so later tests in this process can write large
    // files again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved;
    sighandler_t m_handler;
};

TEST(PartWriter, AShortWriteLeavesNoPartOfTheSet)
{
    ScratchDir dir;
    const std::string base = dir.File("limited");
    const std::vector<uint8_t> stream = random_bytes(143345, 3);
    Written written;
    {
        // The limit of 100000 bytes lies inside the first part of 143360 bytes. It ends with this
        // block, before the checks below, so that it covers nothing but the write itself.
        FileSizeLimit limit(100000);
        written = write_parts(base, 140, 164, stream);
    }
    EXPECT_FALSE(written.ok);
    // The one progress line shows that the job gives up at the first part and does not go on to
    // the second.
    EXPECT_EQ(written.log, writing_line(143360, 143377, base + ".01") + "Error: Write to " + base +
                               ".01 failed\nReason: File too large\n");
    // The file cut off by the limit has to be removed as well, not just the parts that were never
    // begun.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
