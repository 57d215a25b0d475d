// The window program as a process: it opens whatever its command line says,
// and "Quit" or closing the window during a job ends it at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "child_process.h"
#include "scratch.h"

namespace {

// Generous: the requirement is "about a second".
const double END_SECONDS = 5;
const int REPEATS = 5;

TEST(WindowProcess, QuitOrCloseDuringAJobEndsTheProcessAtOnce)
{
    ScratchDir dir;
    const std::string input = dir.File("disk.bin");
    // Seconds of crunching, far longer than the wait below.
    write_bytes(input, near_copies(1 << 20, 14));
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
            EXPECT_EQ(rest, "");
        }
    }
}

// The window's titles of the X display's windows made by a program named
// "tarnvolde".
std::string tarnvolde_windows()
{
    FILE* list = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (list == nullptr)
        return "";
    std::string found;
    char line[1024];
    while (fgets(line, sizeof line, list) != nullptr) {
        if (strstr(line, "(\"tarnvolde\" ") != nullptr)
            found += line;
    }
    pclose(list);
    return found;
}

TEST(WindowProcess, TheProgramOpensItsWindowWhateverItsCommandLine)
{
    ChildProcess program({TARNVOLDE_PROGRAM, "--help", "--version", "/no/such/file"});
    std::string windows;
    for (int tries = 0; tries < 600 && windows.find("Tarnvolde 1.0.0") == std::string::npos; ++tries) {
        ASSERT_EQ(program.Wait(0.05), -1) << "the program ended on its own";
        windows = tarnvolde_windows();
    }
    EXPECT_NE(windows.find("\"Tarnvolde 1.0.0\""), std::string::npos) << windows;
}

}  // namespace
