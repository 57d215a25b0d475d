// tarnvolde-cli --version shows the version of the generated header, the
// one the window's title is built with (window_title_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
#include "tarnvolde_version.h"

namespace {

TEST(Version, TheCommandLineFrontPrintsTheGeneratedVersion)
{
    const CliRun run = run_cli("", {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tarnvolde-cli " TARNVOLDE_VERSION "\n");
}

}  // namespace
