/*
 * Runs the built command-line program as a child process and checks its exit status, both output
 * streams and the files it leaves behind. The tests share a fixture that gives them a private
 * folder, write their input there, run one or more commands, and compare the results with the
 * input or with each other. Most wait for the command to end, but two start the child themselves
 * to watch its output arrive while the job is still running. Throughout, 0 stands for success, 1
 * for a job that failed and 2 for arguments that were refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_run.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// Every test works in a folder of its own, removed afterwards.
class Cli : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    // The names in the folder: a failed command must leave no stray file.
    std::set<std::string> Listing(const std::string& sub = "") const { return m_dir.Listing(sub); }
    CliRun RunCli(const std::vector<std::string>& args) const { return run_cli(m_dir.Path(), args); }

private:
    // GoogleTest builds a new fixture object for every test, so this folder is never shared and
    // starts out empty.
    ScratchDir m_dir;
};

// Mixes three kinds of content in one input: a phrase that repeats, 3000 random bytes with little
// to match, and a run of 500 zeros.
std::vector<uint8_t> sample_data()
{
    const std::string text = "Ten green bottles hanging on the wall, ten green bottles hanging on the wall.\n";
    std::vector<uint8_t> data(text.begin(), text.end());
    const std::vector<uint8_t> noise = random_bytes(3000, 4);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), 500, 0x00);
    return data;
}

TEST_F(Cli, CrunchAndDecrunchGiveBackTheFile)
{
    const std::vector<uint8_t> data = sample_data();
    write_bytes(Path("in.bin"), data);
    // The first round uses the defaults and the second changes three settings. The second writes
    // over the files of the first, hence -f and --force. No settings are passed to decrunch, so
    // the stream alone must be enough to restore the data.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--literal-runs", "--window", "300", "--pass-limit", "2"}}) {
        std::vector<std::string> args = {"crunch", "-f", Path("in.bin"), Path("in.tvc")};
        args.insert(args.end(), options.begin(), options.end());
        const CliRun crunch = RunCli(args);
        ASSERT_EQ(crunch.status, 0) << crunch.err;
        EXPECT_NE(crunch.out.find("Phase 3: Generating output file"), std::string::npos);
        EXPECT_EQ(crunch.err, "");

        const CliRun decrunch = RunCli({"decrunch", "--force", Path("in.tvc"), Path("back.bin")});
        ASSERT_EQ(decrunch.status, 0) << decrunch.err;
        EXPECT_TRUE(read_file(Path("back.bin")) == data);
    }
    // Exactly the input and the two outputs: no temporary file remains after success either.
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.bin", "in.tvc", "back.bin"}));
}

// Piped, the log arrives line by line while the job runs, not at its end.
TEST_F(Cli, APipeGetsEveryLogLineWhenItIsComplete)
{
    // The input is large so that the job is still busy when its first line is read.
    write_bytes(Path("in.bin"), near_copies(1 << 20, 5));
    ChildProcess split({cli_program(), "split", Path("in.bin"), Path("set")});
    std::string line;
    ASSERT_TRUE(split.ReadLine(&line, 10));
    EXPECT_EQ(line, "Input:  " + Path("in.bin") + "\n");
    // Waiting with 0 only asks whether the child has ended, and -1 means it has not. This must
    // come before ReadAll, which reads on to the end of the output.
    EXPECT_EQ(split.Wait(0), -1) << "the job ended before its first line arrived";
    // Reading everything before the wait keeps the child from blocking on a full pipe.
    const std::string rest = split.ReadAll();
    EXPECT_NE(rest.find("READY."), std::string::npos);
    EXPECT_TRUE(WIFEXITED(split.Wait(60)));
}

// On a terminal every message shows as it is logged: the first progress
// meter is seen growing before its line is complete.
TEST_F(Cli, ATerminalSeesTheMeterGrow)
{
    write_bytes(Path("in.bin"), random_bytes(size_t{2} << 20, 6));
    ChildSetup setup;
    setup.terminal = true;
    ChildProcess crunch({cli_program(), "crunch", Path("in.bin"), Path("in.tvc")}, setup);
    std::string seen;
    std::string chunk;
    bool grew = false;
    // Ends when growth is seen or when there is no more to read, so a meter that arrives only as a
    // complete line fails the check below instead of hanging the test.
    while (!grew && crunch.ReadSome(&chunk, 60)) {
        seen += chunk;
        const size_t meter = seen.find('[');
        // Only the first '[' counts. Text ending in "[##" with no newline after it means a meter
        // caught half-drawn; once its newline has been read, this can no longer become true.
        grew = meter != std::string::npos && seen.find('\n', meter) == std::string::npos;
    }
    EXPECT_TRUE(grew) << seen;
    // The rest is drained so that the child can finish writing and exit before it is waited for.
    crunch.ReadAll();
    EXPECT_TRUE(WIFEXITED(crunch.Wait(60)));
}

TEST_F(Cli, QuietCrunchPrintsNothing)
{
    write_bytes(Path("in.bin"), sample_data());
    const CliRun run = RunCli({"crunch", "-q", Path("in.bin"), Path("in.tvc")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Silence alone would also fit a command that did nothing, so the output file is checked too.
    EXPECT_TRUE(file_exists(Path("in.tvc")));
}

TEST_F(Cli, RefusesBadUsageWithStatusTwo)
{
    write_bytes(Path("in.bin"), sample_data());
    const std::vector<std::vector<std::string>> cases = {
        {"crunch", "--window", "0"},            {"crunch", "--window", "65536"},
        {"crunch", "--window", "12x"},          {"crunch", "--pass-limit", "0"},
        {"crunch", "--no-such-option"},         {"crunch", "ONE_PATH_ONLY"},
        {"decrunch", "--no-such-option"},       {"no-such-command"},
        {},
    };
    // Taken by value, because the paths are added to the copy below.
    for (std::vector<std::string> args : cases) {
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        // Adds valid paths to the crunch cases, so that the bad option is the only reason to
        // refuse them. The case about a single path has to stay as it is, and the test for an
        // empty list must come first, since args[0] and back() need an element.
        if (!args.empty() && args[0] == "crunch" && args.back() != "ONE_PATH_ONLY") {
            args.push_back(Path("in.bin"));
            args.push_back(Path("out.tvc"));
        }
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_NE(run.err, "") << shown;
        EXPECT_EQ(run.out, "") << shown;
    }
    // A refused command must not have created out.tvc, even where the paths themselves were fine.
    EXPECT_EQ(Listing(), std::set<std::string>{"in.bin"});
}

TEST_F(Cli, MissingInputFailsWithAMessage)
{
    for (const char* command : {"crunch", "decrunch"}) {
        const CliRun run = RunCli({command, Path("absent.bin"), Path("out.bin")});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.err.find("absent.bin"), std::string::npos) << command << ": " << run.err;
    }
    // Nothing was put in the folder, so even an empty out.bin would show here.
    EXPECT_EQ(Listing(), std::set<std::string>{});
}

// The output is written beside its place and renamed at the end: a failure
// leaves neither a half-written output nor the temporary file.
TEST_F(Cli, UnwritableOutputLeavesNothingBehind)
{
    write_bytes(Path("in.bin"), sample_data());
    // A file cannot be renamed over a folder, so this output fails at the final step, after the
    // temporary file was written. The other one fails earlier, as its folder does not exist.
    ASSERT_EQ(mkdir(Path("taken").c_str(), 0755), 0);
    for (const std::string& output : {Path("taken"), Path("no-such-folder/out.tvc")}) {
        const CliRun run = RunCli({"crunch", "-q", Path("in.bin"), output});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err, "") << output;
    }
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.bin", "taken"}));
    // The temporary file must not have been put inside the folder named as the output either.
    EXPECT_EQ(Listing("taken"), std::set<std::string>{});
}

TEST_F(Cli, DecrunchOfABadStreamWritesNoOutput)
{
    const std::vector<uint8_t> data = sample_data();
    write_bytes(Path("in.bin"), data);
    ASSERT_EQ(RunCli({"crunch", "-q", Path("in.bin"), Path("good.tvc")}).status, 0);
    std::vector<uint8_t> stream = read_file(Path("good.tvc"));
    // Half of a valid stream still begins correctly, so decoding gets under way and has to notice
    // the early end by itself.
    stream.resize(stream.size() / 2);
    write_bytes(Path("cut.tvc"), stream);

    const CliRun run = RunCli({"decrunch", Path("cut.tvc"), Path("out.bin")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("truncated"), std::string::npos) << run.err;
    // out.bin is absent: what was decoded before the end was noticed is not kept.
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.bin", "good.tvc", "cut.tvc"}));
}

TEST_F(Cli, HelpGoesToStandardOutput)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"crunch", "--help"}, {"decrunch", "--help"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(run.out.rfind("Usage: tarnvolde-cli", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // The command's own help must mention its options, not just open with the usage line.
    const CliRun crunch_help = RunCli({"crunch", "--help"});
    for (const char* option : {"--window", "--literal-runs", "--pass-limit", "-q"})
        EXPECT_NE(crunch_help.out.find(option), std::string::npos) << option;
}

// --offset-limit is another name for --window: the same settings, the same
// stream.
TEST_F(Cli, OffsetLimitIsTheWindowOption)
{
    write_bytes(Path("in.bin"), sample_data());
    for (const char* option : {"--window", "--offset-limit"}) {
        // option + 2 skips the two dashes, so the outputs are window.tvc and offset-limit.tvc, the
        // names compared at the end.
        const CliRun run = RunCli({"crunch", option, "300", Path("in.bin"), Path(std::string(option + 2) + ".tvc")});
        ASSERT_EQ(run.status, 0) << option << ": " << run.err;
        EXPECT_EQ(run.out.rfind("Settings: window 300 bytes, literal runs off, pass limit 65535\n", 0), 0u)
            << option << ": " << run.out;
    }
    EXPECT_EQ(read_file(Path("offset-limit.tvc")), read_file(Path("window.tvc")));
}

// The wide mode: its settings are stated before the crunch starts, its
// streams restore, and the window option is bounded.
TEST_F(Cli, WideModeStatesItsSettingsAndItsStreamsRestore)
{
    std::vector<uint8_t> data = random_bytes(3000, 11);
    // The copy is needed because a vector must not be given a range of its own elements to insert.
    const std::vector<uint8_t> copy = data;
    data.insert(data.end(), 5000, 0x20);
    data.insert(data.end(), copy.begin(), copy.end());  // a repeat 8000 bytes back
    write_bytes(Path("in"), data);
    const std::string settings_line = "Settings: window 65535 bytes, literal runs on, pass limit 65535\n";

    const CliRun crunch = RunCli({"crunch", "--wide", Path("in"), Path("in.tvc")});
    ASSERT_EQ(crunch.status, 0) << crunch.err;
    EXPECT_EQ(crunch.out.rfind(settings_line, 0), 0u) << crunch.out;
    ASSERT_EQ(RunCli({"decrunch", Path("in.tvc"), Path("back")}).status, 0);
    EXPECT_EQ(read_file(Path("back")), data);

    // The window of 9000 still reaches the repeat 8000 bytes back, and it differs from the 65535
    // of the wide mode, so the log shows that the number given was used.
    const CliRun split = RunCli({"split", Path("in"), Path("set"), "--window", "9000", "--literal-runs"});
    ASSERT_EQ(split.status, 0) << split.err;
    // Searched for anywhere in the text, because split logs its Input line first, whereas crunch
    // opens with the settings.
    EXPECT_NE(split.out.find("Output: " + Path("set") + ".xx\nSettings: window 9000 bytes, literal runs on"),
              std::string::npos)
        << split.out;
    ASSERT_EQ(RunCli({"join", Path("joined"), Path("set")}).status, 0);
    EXPECT_EQ(read_file(Path("joined")), data);

    // The default settings add no line.
    const CliRun plain = RunCli({"crunch", Path("in"), Path("plain.tvc")});
    EXPECT_EQ(plain.out.find("Settings:"), std::string::npos);

    for (const char* command : {"crunch", "split"}) {
        // The two values just outside the accepted range of 1 to 65535.
        for (const char* window : {"0", "65536"}) {
            const CliRun refused = RunCli({command, "--window", window, Path("in"), Path("x")});
            EXPECT_EQ(refused.status, 2) << command << " --window " << window;
            EXPECT_NE(refused.err.find("--window must be a number from 1 to 65535"), std::string::npos);
        }
    }
}

// --threads limits the list build's threads on both crunching commands; the
// stream does not depend on it, and the number is bounded.
TEST_F(Cli, ThreadsOptionChangesNothingInTheStream)
{
    std::vector<uint8_t> data = near_copies(400000, 3);
    write_bytes(Path("in"), data);
    // The reference stream, made without the option and so with the default number of threads.
    ASSERT_EQ(RunCli({"crunch", "-q", Path("in"), Path("all.tvc")}).status, 0);
    for (const char* threads : {"1", "3"}) {
        // Both rounds write some.tvc, so -f is given for the second.
        const CliRun run = RunCli({"crunch", "-q", "-f", "--threads", threads, Path("in"), Path("some.tvc")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(Path("some.tvc")), read_file(Path("all.tvc"))) << "--threads " << threads;
    }
    const CliRun split = RunCli({"split", "--threads", "2", Path("in"), Path("set")});
    ASSERT_EQ(split.status, 0) << split.err;
    ASSERT_EQ(RunCli({"join", Path("joined"), Path("set")}).status, 0);
    EXPECT_EQ(read_file(Path("joined")), data);
    for (const char* command : {"crunch", "split"}) {
        // One more than the highest number allowed. By the message, 0 is accepted, unlike for
        // --window.
        const CliRun refused = RunCli({command, "--threads", "1025", Path("in"), Path("x")});
        EXPECT_EQ(refused.status, 2) << command;
        EXPECT_NE(refused.err.find("--threads must be a number from 0 to 1024"), std::string::npos) << refused.err;
    }
}

}  // namespace

