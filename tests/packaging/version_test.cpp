// tarnvolde-cli --version shows the version of the generated header, the
// one the window's title is built with (window_title_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "command_output.h"
#include "tarnvolde_version.h"

namespace {

TEST(Version, TheCommandLineFrontPrintsTheGeneratedVersion)
{
    int status = -1;
    const std::string out = output_of(std::string("'") + TARNVOLDE_CLI + "' --version", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "tarnvolde-cli " TARNVOLDE_VERSION "\n");
}

}  // namespace
