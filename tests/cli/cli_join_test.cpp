// `tarnvolde-cli join`: a set damaged in every way a user can meet is refused
// with its own message and status 1, and leaves no output behind; a sound one
// restores the input byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cli_run.h"
#include "crc16.h"
#include "join_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// As a char array it can be added to a std::string but not to a literal, so a message that starts
// with two plain strings has to wrap it first.
const char PREFIX[] = "tarnvolde-cli join: ";

// Meant for 16-bit values, as in 0x0a3f. A value with more than five hex digits would be cut by
// the buffer.
std::string hex4(unsigned value)
{
    char text[8];
    snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

TEST(CliJoin, RefusesEveryDamagedSetWithItsOwnMessage)
{
    const SampleSet& sample = four_part_set();
    // The length is stored low byte first from byte 8, so flipping bit 0 of byte 9 changes it by
    // 0x100: 200000 is 0x30d40, and the damaged part then claims 199744.
    const std::string length = std::to_string(sample.input.size());
    // Also stored low byte first, in bytes 12 and 13: a flip of 0x01 in byte 13 shows up as
    // checksum ^ 0x0100 in the expected message.
    const uint16_t checksum = crc16_of(sample.input.data(), uint32_t(sample.input.size()));
    // Shared ending of the messages about a header field that disagrees with the rest of the set.
    // From one differing field the command cannot tell a foreign part from a damaged header, so
    // the text names both.
    const std::string other_set = ": it belongs to another set, or its header is damaged";
    const std::vector<std::string> by_base = {"set"};
    const std::vector<std::string> all = {"set.01", "set.02", "set.03", "set.04"};
    // Byte 14 of a part is its index counted from zero, and byte 15 is the part count. In set.03
    // the index 2 ^ 0x01 is 3, reported as part 4; in set.02 the index 1 ^ 0x80 is 129, reported
    // as part 130. The count 4 becomes 5 with 0x01 and 6 with 0x02. A new case has to work out its
    // expected numbers in the same way.
    const struct {
        const char* what;
        // Some of the lambdas capture the sample to reach its sizes or bytes, which a plain
        // function pointer could not hold.
        std::function<void(const ScratchDir&)> damage;
        std::vector<std::string> names;  // what follows OUTPUT
        std::string message;             // after the prefix; empty: any that says "damaged"
    } cases[] = {
        {"a flipped byte in the magic", [](const ScratchDir& d) { flip_byte(d.File("set.02"), 3, 0x20); },
         by_base, "set.02: has the wrong magic: it is not a part file"},
        {"a flipped byte in the input length",
         [](const ScratchDir& d) { flip_byte(d.File("set.03"), 9, 0x01); }, by_base,
         "set.03: input length " + std::to_string(sample.input.size() ^ 0x100) + " differs from " +
             length + " in set.01" + other_set},
        {"a flipped byte in the checksum",
         [](const ScratchDir& d) { flip_byte(d.File("set.02"), 13, 0x01); }, by_base,
         "set.02: checksum " + hex4(checksum ^ 0x0100) + " differs from " + hex4(checksum) +
             " in set.01" + other_set},
        {"a flipped byte in the index: another part's",
         [](const ScratchDir& d) { flip_byte(d.File("set.03"), 14, 0x01); }, by_base,
         "set.03: it is part 4 of 4, and so is set.04"},
        {"a flipped byte in the index: beyond the set",
         [](const ScratchDir& d) { flip_byte(d.File("set.02"), 14, 0x80); }, by_base,
         "set.02: its header makes it part 130 of 4, which no set has"},
        {"a flipped byte in the count", [](const ScratchDir& d) { flip_byte(d.File("set.04"), 15, 0x01); },
         by_base, "set.04: part count 5 differs from 4 in set.01" + other_set},
        // The base's count comes from the first part; the others outvote it.
        {"a flipped byte in the first part's count",
         [](const ScratchDir& d) { flip_byte(d.File("set.01"), 15, 0x02); }, by_base,
         "set.01: part count 6 differs from 4 in set.02" + other_set},
        {"a flipped byte in the payload",
         [](const ScratchDir& d) { flip_byte(d.File("set.02"), 30000, 0x10); }, by_base, ""},
        {"a cut last part",
         [&](const ScratchDir& d) { cut_file(d.File("set.04"), off_t(sample.parts[3].size() - 100)); },
         by_base, "set.04: the stream ends inside this last part: it is cut short, or a payload is damaged"},
        {"a cut middle part", [](const ScratchDir& d) { cut_file(d.File("set.02"), 30000); }, by_base,
         "set.02: it is cut short: it holds 30000 bytes, but every part before the last holds 51200 or "
         "more"},
        // A transfer that pads every file to a whole block.
        {"padding after the last part",
         [](const ScratchDir& d) {
             // The part is read, lengthened and written back whole. Its header stays as it was, so
             // only decoding the stream can show that something follows the end marker.
             std::vector<uint8_t> bytes = read_file(d.File("set.04"));
             bytes.resize(bytes.size() + 128, 0x1A);
             write_bytes(d.File("set.04"), bytes);
         },
         by_base,
         "set.04: the stream does not decode here (bytes follow the end marker): this part or one "
         "before it is damaged"},
        {"a missing middle part", [](const ScratchDir& d) { remove(d.File("set.03").c_str()); }, by_base,
         "set.xx: missing part 3 of 4: set.03 does not exist"},
        {"a missing part among named ones", [](const ScratchDir&) {}, {"set.01", "set.02", "set.04"},
         "the set: missing part 3 of 4"},
        {"a part named twice", [](const ScratchDir&) {}, {"set.01", "set.02", "set.02", "set.03", "set.04"},
         "set.02: it is named twice"},
        {"a duplicated part",
         [](const ScratchDir& d) { write_bytes(d.File("copy.02"), read_file(d.File("set.02"))); },
         {"set.01", "set.02", "copy.02", "set.03", "set.04"}, "copy.02: it is part 2 of 4, and so is set.02"},
        {"parts of two sets mixed",
         [](const ScratchDir& d) { write_bytes(d.File("set.02"), two_part_set().parts[1]); }, by_base,
         "set.02: input length 60000 differs from " + length + " in set.01" + other_set},
        {"an empty file", [](const ScratchDir& d) { cut_file(d.File("set.03"), 0); }, by_base,
         "set.03: is empty"},
        {"a folder in place of a part",
         [](const ScratchDir& d) {
             // The file has to go first, because mkdir fails on a name that is already taken.
             remove(d.File("set.03").c_str());
             mkdir(d.File("set.03").c_str(), 0700);
         },
         by_base, "set.03: is a folder, not a part file"},
        {"a huge file in place of a part",
         [](const ScratchDir& d) { cut_file(d.File("set.03"), off_t(2) << 30); }, by_base,
         "set.03: is larger than any part file (1048576 bytes at most)"},
        {"a named part that does not exist", [](const ScratchDir&) {}, {"set.01", "set.09"},
         "set.09: does not exist"},
        {"no set of that name", [](const ScratchDir&) {}, {"game"},
         "game.xx: missing part 1: game.01 does not exist"},
        // A single name with no .01 beside it is a part.
        {"the input itself",
         [&](const ScratchDir& d) { write_bytes(d.File("input"), sample.input); }, {"input"},
         "input: has the wrong magic: it is not a part file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Every case starts from a sound set in a new folder, so the damage below is the only
        // thing wrong with it.
        write_part_set(dir.File("set"), sample.parts);
        c.damage(dir);
        // Taken after the damage, which may itself add or remove names (copy.02 appears, set.03
        // goes), and before the run, so that any difference later is the command's doing.
        const std::set<std::string> before = dir.Listing();
        std::vector<std::string> args = {"join", "restored"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        // The command runs in the scratch folder with bare names, which is why the expected
        // messages carry no folder path.
        const CliRun run = run_cli(dir.Path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // Only the flipped payload byte has an empty message. Its exact wording is left open, but
        // the error must still start with the prefix, speak of damage and fill exactly one line.
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, PREFIX + c.message + "\n");
        } else {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a leading prefix.
            EXPECT_EQ(run.err.rfind(PREFIX, 0), 0u) << run.err;
            EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // Neither the output nor its temporary file.
        EXPECT_EQ(dir.Listing(), before);
    }
}

TEST(CliJoin, RestoresTheInputByItsBaseOrFromPartsInAnyOrder)
{
    const SampleSet& sample = four_part_set();
    const struct {
        const char* what;
        // The base the parts are written under is kept apart from the names typed on the command
        // line, so that the same set can be asked for by its base or part by part.
        std::string base;
        std::vector<std::string> names;
    } cases[] = {
        {"by the base", "set", {"set"}},
        // Split without a base names the parts after the input, which is
        // still there: the name is a base because its .01 exists.
        {"by a base that is also the input", "input", {"input"}},
        {"named in any order", "set", {"set.03", "set.01", "set.04", "set.02"}},
        {"named in a folder", "set", {"./set.01", "./set.02", "./set.03", "./set.04"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_bytes(dir.File("input"), sample.input);
        // With the base "input" this puts input.01 to input.04 beside the input file itself, so
        // the one name given could mean either a file or a set.
        write_part_set(dir.File(c.base), sample.parts);
        // The output is replaced whole.
        write_bytes(dir.File("restored"), std::vector<uint8_t>(300000, 'x'));
        std::vector<std::string> args = {"join", "restored"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const CliRun run = run_cli(dir.Path(), args);
        EXPECT_EQ(run.status, 0) << run.err;
        // A successful join is silent on both streams.
        EXPECT_EQ(run.out + run.err, "");
        // The older file held 300000 bytes and the input has 200000, so writing over it in place
        // without cutting it would leave a tail that makes this comparison fail.
        EXPECT_TRUE(read_file(dir.File("restored")) == sample.input);
    }
}

TEST(CliJoin, ARefusedSetLeavesAnOlderOutputAsItWas)
{
    ScratchDir dir;
    write_part_set(dir.File("set"), four_part_set().parts);
    // Without its second part the set is incomplete, which is enough to have it refused.
    remove(dir.File("set.02").c_str());
    const std::vector<uint8_t> older = random_bytes(1000, 31);
    write_bytes(dir.File("restored"), older);
    const CliRun run = run_cli(dir.Path(), {"join", "restored", "set"});
    EXPECT_EQ(run.status, 1);
    // The refusal must not truncate, replace or remove a file that already stands under the
    // output's name.
    EXPECT_TRUE(read_file(dir.File("restored")) == older);
}

TEST(CliJoin, AnOutputThatCannotBeWrittenFailsTheJob)
{
    ScratchDir dir;
    write_part_set(dir.File("set"), two_part_set().parts);
    // The set itself is sound and the folder of the output does not exist, so the failure can only
    // come from opening the output.
    const CliRun run = run_cli(dir.Path(), {"join", "no-folder/restored", "set"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(PREFIX) +
                           "cannot open no-folder/restored for writing: No such file or directory\n");
    // The missing folder was not created on the way, and no temporary file was left beside the
    // parts.
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"set.01", "set.02"}));
}

TEST(CliJoinAndInfo, BadArgumentsAreUsageErrors)
{
    // For join these are no arguments at all, an output without parts, and an unknown option in
    // front of otherwise complete arguments; info has no name to report on, or an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"join"},
        {"join", "restored"},
        {"join", "--bogus", "restored", "set"},
        {"info"},
        {"info", "--bogus", "set"},
    };
    // One empty folder serves all the cases. The set they name does not exist, and a missing set
    // would end with status 1, so status 2 also shows that the arguments are judged before any
    // file is.
    ScratchDir dir;
    for (const std::vector<std::string>& args : cases) {
        const CliRun run = run_cli(dir.Path(), args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        // args[0] is the command, so the usage text has to be the one for that command and not a
        // general one.
        EXPECT_NE(run.err.find("Usage: tarnvolde-cli " + args[0]), std::string::npos) << run.err;
    }
    for (const char* command : {"join", "info"}) {
        const CliRun help = run_cli(dir.Path(), {command, "--help"});
        EXPECT_EQ(help.status, 0);
        // Help that was asked for is a success and opens standard output, while usage shown for a
        // mistake goes to standard error.
        EXPECT_EQ(help.out.rfind(std::string("Usage: tarnvolde-cli ") + command, 0), 0u);
    }
}

}  // namespace
