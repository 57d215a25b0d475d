// The split job from the input file to the part files, and its log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "crc16.h"
#include "part_set.h"
#include "scratch.h"
#include "split_job.h"
#include "test_support.h"

namespace {

// The tail of a finished job's log. It follows the last part line, so a log that ends with it
// shows that nothing was printed after the cheer.
const char READY[] = "\n\\o/\nREADY.\n\n";

struct Outcome {
    bool ready;
    std::string log;
};

// Sizes come in KiB and go to the job in bytes: 140 << 10 is 143360. The capture is made before
// the job, so it also holds what the job prints while it is set up, and the text is taken while
// the capture still lives.
Outcome run_job(const std::string& input, const std::string& base, uint32_t first_kib = 140,
                uint32_t next_kib = 164)
{
    LogCapture log;
    SplitJob job(input, base, first_kib << 10, next_kib << 10);
    const bool ready = job.Execute();
    return {ready, log.Text()};
}

bool starts_with(const std::string& text, const std::string& start)
{
    // compare cuts the count to what text holds, so a log shorter than start gives false rather
    // than an exception.
    return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end)
{
    // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
    // than end, and compare throws on a position past the end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each random byte picks one of the six words, byte 13 giving 13 % 6 = 1, "drive ". Words are 5 to
// 7 characters long, so 800 of them make 4000 to 5600 bytes of very repetitive text, and the same
// seed gives the same text.
std::vector<uint8_t> word_text(size_t words, uint64_t seed)
{
    static const char* const WORDS[] = {"disk ", "drive ", "part ", "file ", "header ", "crunch "};
    std::string text;
    for (uint8_t pick : random_bytes(words, seed))
        text += WORDS[pick % 6];
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(SplitJob, WritesPartsThatJoinAndDecrunchToTheInput)
{
    const struct {
        const char* what;
        std::vector<uint8_t> input;
        uint32_t first_kib, next_kib;
        size_t parts;
    } cases[] = {
        {"text, one part", word_text(800, 1), 140, 164, 1},
        {"random bytes, three parts", random_bytes(120000, 2), 50, 60, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string input = dir.File("input.bin");
        const std::string base = dir.File("out");
        write_bytes(input, c.input);
        const Outcome outcome = run_job(input, base, c.first_kib, c.next_kib);
        EXPECT_TRUE(outcome.ready);
        EXPECT_TRUE(starts_with(outcome.log, "Input:  " + input + "\nOutput: " + base +
                                                 ".xx\n\nPhase 1: Instrumenting file\n"))
            << outcome.log;
        // After the cruncher's report a blank line, the part lines, the cheer.
        EXPECT_NE(outcome.log.find(".\n\nWriting "), std::string::npos);
        // The expected name puts "0" before the count, so a case may have nine parts at most.
        EXPECT_TRUE(ends_with(outcome.log, "bytes to " + base + ".0" + std::to_string(c.parts) +
                                               "...\n" + READY))
            << outcome.log;

        const std::vector<std::vector<uint8_t>> parts = read_part_files(base);
        ASSERT_EQ(parts.size(), c.parts);
        // The checksum is taken over the input before crunching, and each part repeats the length
        // and checksum of the whole input, not those of its own payload.
        const uint16_t crc = crc16_of(c.input.data(), static_cast<uint32_t>(c.input.size()));
        for (const std::vector<uint8_t>& part : parts) {
            // Little-endian: 120000 is 0x1D4C0, stored as C0 D4 01 00. The top byte is widened to
            // unsigned first, since a byte of 0x80 or more shifted by 24 does not fit an int.
            const uint32_t length = part[8] | part[9] << 8 | part[10] << 16 | uint32_t(part[11]) << 24;
            EXPECT_EQ(length, c.input.size());
            EXPECT_EQ(part[12] | part[13] << 8, crc);
        }
        EXPECT_TRUE(decrunched(joined_payloads(parts)) == c.input);
    }
}

TEST(SplitJob, AnEmptyInputIsStillCrunchedIntoOnePart)
{
    ScratchDir dir;
    write_bytes(dir.File("empty"), {});
    // Input and base may share a name, because the part gets the suffix .01 and so does not
    // overwrite the input.
    const Outcome outcome = run_job(dir.File("empty"), dir.File("empty"));
    EXPECT_TRUE(outcome.ready);
    const std::vector<std::vector<uint8_t>> parts = read_part_files(dir.File("empty"));
    // Asserted, not expected, because the lines below index into the part.
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].size(), 16u + 29u);
    // Eight bytes of magic, a length of 0 in four bytes, the checksum FF FF that the CRC gives
    // over no bytes, then index 0 and count 1.
    const std::vector<uint8_t> header = {'t', 'a', 'r', 'n', 'v', 'o', 'l', 'd', 0, 0, 0, 0, 0xFF, 0xFF, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(parts[0].begin(), parts[0].begin() + 16), header);
    EXPECT_EQ(parts[0][43], 0x00);
    EXPECT_EQ(parts[0][44], 0x80);
}

TEST(SplitJob, AMissingInputEndsTheJobAfterTheReadersMessage)
{
    ScratchDir dir;
    const std::string input = dir.File("missing.prg");
    const Outcome outcome = run_job(input, dir.File("out"));
    EXPECT_FALSE(outcome.ready);
    // The whole log is compared, so it also shows that no phase began. The reason is the system's
    // own text for a file that does not exist.
    EXPECT_EQ(outcome.log, "Input:  " + input + "\nOutput: " + dir.File("out") +
                               ".xx\nCan't open file \"" + input +
                               "\" for input.\nReason: No such file or directory\n");
    EXPECT_FALSE(file_exists(dir.File("out.01")));
}

// Nothing of the set is kept when one of its parts cannot be written.
TEST(SplitJob, APartThatCannotBeOpenedEndsTheJobWithoutReady)
{
    ScratchDir dir;
    const std::string base = dir.File("out");
    // 60000 random bytes do not fit into 51200, so the job has to open a second part. A folder
    // there fails to open for writing even for root, which permission bits would not ensure.
    write_bytes(dir.File("input"), random_bytes(60000, 4));
    // A folder in the place of the second part.
    ASSERT_EQ(mkdir((base + ".02").c_str(), 0700), 0);
    const Outcome outcome = run_job(dir.File("input"), base, 50, 50);
    EXPECT_FALSE(outcome.ready);
    EXPECT_TRUE(ends_with(outcome.log, "...\nError: Cannot open " + base +
                                           ".02 for writing\nReason: Is a directory\n"))
        << outcome.log;
    // The first part was already reported as written when the second failed, so its absence shows
    // that it was taken back.
    EXPECT_FALSE(file_exists(base + ".01"));
}

TEST(SplitJob, AnEmptyBaseNamesThePartsInTheCurrentFolder)
{
    ScratchDir dir;
    write_bytes(dir.File("input"), word_text(100, 5));
    // The working folder belongs to the whole process. It is put back before the results are
    // checked, so that a failed check cannot leave later tests inside a folder that is about to be
    // removed.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const Outcome outcome = run_job("input", "");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(outcome.ready);
    EXPECT_TRUE(starts_with(outcome.log, "Input:  input\nOutput: .xx\n"));
    EXPECT_TRUE(file_exists(dir.File(".01")));
}

TEST(SplitJob, NamesWithNonAsciiCharactersWork)
{
    ScratchDir dir;
    // The names are UTF-8 bytes, C3 A4 being one umlaut. The log must repeat them byte for byte,
    // and the file must be found under the same bytes.
    const std::string input = dir.File("Eingabe-\xC3\xA4\xC3\xB6\xC3\xBC.prg");
    const std::string base = dir.File("Teile-\xC3\x9F");
    write_bytes(input, word_text(100, 6));
    const Outcome outcome = run_job(input, base);
    EXPECT_TRUE(outcome.ready) << outcome.log;
    EXPECT_TRUE(starts_with(outcome.log, "Input:  " + input + "\nOutput: " + base + ".xx\n"));
    EXPECT_TRUE(file_exists(base + ".01"));
}

}  // namespace

// Stops the job it is handed when the step named `at` is reported, and
// notes every step.
struct StopAt {
    // Not owned. It must be set before Execute, because Progress calls Stop through it.
    SplitJob* job;
    std::string at;
    std::vector<std::string> steps;

    // Static, because the job takes a plain function and a context pointer; the context is the
    // StopAt itself. It runs inside Execute, so Stop is called while the job is under way.
    static void Progress(void* context, const char* phase, int64_t done, int64_t total)
    {
        StopAt* self = static_cast<StopAt*>(context);
        EXPECT_LE(0, done);
        EXPECT_LE(done, total);
        // A step reports its progress many times; only a change of phase is noted, so steps holds
        // one entry for a run of equal reports.
        if (self->steps.empty() || self->steps.back() != phase)
            self->steps.push_back(phase);
        if (self->at == phase)
            self->job->Stop();
    }
};

TEST(SplitJob, ReportsEveryStepAndStopsAtAnyOfThemLeavingTheEarlierSet)
{
    ScratchDir dir;
    // 153600 random bytes exceed two parts of 61440, hence the three parts expected of the earlier
    // set.
    write_bytes(dir.File("game.prg"), random_bytes(150 << 10, 21));
    // The earlier set: differently cut, three parts.
    ASSERT_TRUE(run_job(dir.File("game.prg"), dir.File("game"), 60, 60).ready);
    std::vector<std::vector<uint8_t>> earlier = read_part_files(dir.File("game"));
    ASSERT_EQ(earlier.size(), 3u);

    // Every step of a whole job, in order.
    StopAt all{nullptr, "", {}};
    {
        LogCapture log;
        SplitJob job(dir.File("game.prg"), dir.File("other"), 50 << 10, 50 << 10);
        all.job = &job;
        job.SetProgress(StopAt::Progress, &all);
        ASSERT_TRUE(job.Execute());
    }
    const size_t parts = read_part_files(dir.File("other")).size();
    ASSERT_GE(parts, 2u);
    // Instrumenting, the first pass and the generating step, plus one step per part, are the least
    // a job reports. The index arithmetic below relies on it.
    ASSERT_GE(all.steps.size(), 3 + parts);
    EXPECT_EQ(all.steps.front(), "Instrumenting file");
    EXPECT_EQ(all.steps[1], "Pass 1");
    // The part steps come last, with the generating step just before them: of 10 steps with 4
    // parts, index 10 - 4 - 1 = 5 is generating and 6 to 9 are the parts.
    EXPECT_EQ(all.steps[all.steps.size() - parts - 1], "Generating output file");
    for (size_t part = 1; part <= parts; ++part)
        EXPECT_EQ(all.steps[all.steps.size() - parts - 1 + part],
                  "Writing part " + std::to_string(part) + " of " + std::to_string(parts));
    // Taken once both the earlier set and the whole job's set exist; each stopped job must leave
    // exactly this listing.
    const std::set<std::string> files = dir.Listing();

    for (const std::string& step : all.steps) {
        SCOPED_TRACE(step);
        LogCapture log;
        // Same input and sizes as the whole job, so each noted step comes up again, but with the
        // base of the earlier set, which a finished job would replace.
        SplitJob job(dir.File("game.prg"), dir.File("game"), 50 << 10, 50 << 10);
        StopAt stop{&job, step, {}};
        job.SetProgress(StopAt::Progress, &stop);
        EXPECT_FALSE(job.Execute());
        EXPECT_TRUE(ends_with(log.Text(), "\nStopped.\n")) << log.Text();
        EXPECT_EQ(log.Text().find("READY."), std::string::npos);
        // No further phase may be reported once the job has been told to stop.
        EXPECT_EQ(stop.steps.back(), step);
        // Nothing of the new set, no temporary file, the earlier set whole.
        EXPECT_EQ(dir.Listing(), files);
        // Equal listings could still hide new contents under old names, so the bytes are compared
        // too. A new first part would be cut at 50 KiB instead of 60.
        EXPECT_TRUE(read_part_files(dir.File("game")) == earlier);
    }
}
