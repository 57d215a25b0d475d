// The window the program opens is titled with the version of the generated
// header, the one tarnvolde-cli --version prints (version_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "child_process.h"
#include "tarnvolde_version.h"

namespace {

// The value of one property in xprop's answer: what follows "NAME(TYPE) = ",
// or "" when the window lacks it.
std::string property(const std::string& xprop_output, const std::string& name)
{
    size_t at = 0;
    while ((at = xprop_output.find(name + "(", at)) != std::string::npos) {
        if (at == 0 || xprop_output[at - 1] == '\n') {
            const size_t value = xprop_output.find(" = ", at);
            const size_t end = xprop_output.find('\n', at);
            if (value == std::string::npos || value > end)
                return "";
            return xprop_output.substr(value + 3, end - value - 3);
        }
        at += name.size();
    }
    return "";
}

// The titles of the display's windows that the process `pid` made. Other
// tests may have windows of the same program open on the same display, so
// the windows are told apart by the process id the toolkit stores on them.
std::set<std::string> window_titles_of(pid_t pid)
{
    std::set<std::string> titles;
    const std::string tree = shell_output("xwininfo -root -tree 2>/dev/null");
    size_t line_start = 0;
    while (line_start < tree.size()) {
        size_t line_end = tree.find('\n', line_start);
        if (line_end == std::string::npos)
            line_end = tree.size();
        const std::string line = tree.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.find("(\"tarnvolde\" ") == std::string::npos)
            continue;
        const size_t id_start = line.find("0x");
        if (id_start == std::string::npos)
            continue;
        const std::string id = line.substr(id_start, line.find(' ', id_start) - id_start);
        const std::string props =
            shell_output("xprop -id " + id + " _NET_WM_PID _NET_WM_NAME 2>/dev/null");
        if (property(props, "_NET_WM_PID") == std::to_string(pid))
            titles.insert(property(props, "_NET_WM_NAME"));
    }
    return titles;
}

TEST(Version, TheWindowTitleCarriesTheGeneratedVersion)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "the window's tests need a display (xvfb-run)";
    ChildProcess program({TARNVOLDE_PROGRAM});
    const pid_t pid = program.Pid();
    // xprop gives a string property quoted.
    const std::string expected = "\"Tarnvolde " TARNVOLDE_VERSION "\"";
    std::set<std::string> titles;
    bool ended = false;
    for (int tries = 0; tries < 600; ++tries) {
        titles = window_titles_of(pid);
        if (titles.count(expected) != 0)
            break;
        if (program.Wait(0.1) != -1) {
            ended = true;
            break;
        }
    }
    EXPECT_FALSE(ended) << "the program ended on its own";
    std::string seen;
    for (const std::string& title : titles)
        seen += title + "\n";
    EXPECT_EQ(titles.count(expected), 1u) << "the program's windows:\n" << seen;
}

}  // namespace
