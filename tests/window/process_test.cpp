// The window program as a process: it opens whatever its command line says,
// "Quit" or closing the window during a job asks first and then ends it once
// the job has stopped, and a fatal failure is shown before the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "child_process.h"
#include "scratch.h"

namespace {

// Generous: the job stops within about a second.
const double END_SECONDS = 5;
const int REPEATS = 3;

TEST(WindowProcess, QuitOrCloseDuringAJobAsksThenEndsTheProcessWithoutLeavingFiles)
{
    ScratchDir dir;
    const std::string input = dir.File("disk.bin");
    // Seconds of crunching, far longer than the wait below.
    write_bytes(input, near_copies(4 << 20, 14));
    for (const char* way : {"quit", "close"}) {
        for (int repeat = 0; repeat < REPEATS; ++repeat) {
            SCOPED_TRACE(std::string(way) + " #" + std::to_string(repeat + 1));
            ChildProcess driver({TARNVOLDE_WINDOW_DRIVER, way, input, dir.File("disk")});
            std::string line;
            ASSERT_TRUE(driver.ReadLine(&line, 120)) << "the job did not start";
            ASSERT_EQ(line, "ending the job\n");
            const auto pressed = std::chrono::steady_clock::now();
            const int status = driver.Wait(END_SECONDS);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
            ASSERT_NE(status, -1) << "still running " << seconds << " s after " << way;
            const std::string rest = driver.ReadAll();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "wait status " << status << ", output: " << rest;
            EXPECT_EQ(rest, "asked: A job is running. Stop it and quit?\n");
            EXPECT_EQ(dir.Listing(), std::set<std::string>{"disk.bin"});
        }
    }
}

// The lines of the X display's windows made by the program named `program`,
// with their titles.
std::string windows_of(const std::string& program)
{
    const std::string mark = "(\"" + program + "\" ";
    const std::string tree = shell_output("xwininfo -root -tree 2>/dev/null");
    std::string found;
    for (size_t start = 0, end; start < tree.size(); start = end + 1) {
        end = tree.find('\n', start);
        if (end == std::string::npos)
            end = tree.size();
        const std::string line = tree.substr(start, end - start + 1);
        if (line.find(mark) != std::string::npos)
            found += line;
    }
    return found;
}

// A job whose memory runs out: the window shows why in a message box (the
// toolkit's window titled "Tarnvolde"), waits for the user, and only then
// does the process end, with the failure's status and no part left.
TEST(WindowProcess, AJobWhoseMemoryRunsOutShowsWhyBeforeTheProcessEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    ScratchDir dir;
    // Far more than the limit leaves once the toolkit has started.
    write_bytes(dir.File("big.bin"), random_bytes(size_t{16} << 20, 3));
    ChildProcess driver({"/bin/sh", "-c", "ulimit -v 640000 && exec \"$0\" \"$@\"", TARNVOLDE_WINDOW_DRIVER, "run",
                         dir.File("big.bin"), dir.File("big")});
    std::string line;
    ASSERT_TRUE(driver.ReadLine(&line, 60)) << "the job did not start";
    ASSERT_EQ(line, "job started\n");
    bool shown = false;
    for (int tries = 0; tries < 1200 && !shown; ++tries) {
        ASSERT_EQ(driver.Wait(0.05), -1) << "the process ended before it showed why";
        shown = windows_of("tarnvolde_window_driver").find("\"Tarnvolde\": (") != std::string::npos;
    }
    ASSERT_TRUE(shown) << windows_of("tarnvolde_window_driver");
    EXPECT_EQ(driver.Wait(0.5), -1) << "the box did not wait for the user";
    int pressed = -1;
    shell_output("xdotool search --name '^Tarnvolde$' windowfocus --sync key Return", &pressed);
    EXPECT_EQ(pressed, 0);
    const int status = driver.Wait(END_SECONDS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "wait status " << status;
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"big.bin"});
}

TEST(WindowProcess, TheProgramOpensItsWindowWhateverItsCommandLine)
{
    ChildProcess program({TARNVOLDE_PROGRAM, "--help", "--version", "/no/such/file"});
    std::string windows;
    for (int tries = 0; tries < 600 && windows.find("Tarnvolde 1.0.0") == std::string::npos; ++tries) {
        ASSERT_EQ(program.Wait(0.05), -1) << "the program ended on its own";
        windows = windows_of("tarnvolde");
    }
    EXPECT_NE(windows.find("\"Tarnvolde 1.0.0\""), std::string::npos) << windows;
}

}  // namespace
