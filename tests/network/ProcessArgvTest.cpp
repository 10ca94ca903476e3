// Commands run without a shell: what veskNetwork uses for outside values.
#include "common/ProcessUtils.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

TEST(ProcessArgv, RunsWithoutAShellOrJournalsInADryRun)
{
    {
        TestRoot root;
        EXPECT_EQ(ProcessUtils::runArgv({ "hostnamectl", "set-hostname", "a b;reboot" }), 0);
        EXPECT_EQ(ProcessUtils::spawnArgv({ "/sbin/dnsmasq", "--no-poll" }), 0);
        EXPECT_EQ(root.journal(), "hostnamectl set-hostname a b;reboot\n/sbin/dnsmasq --no-poll\n");
    }
    std::string dryRun = std::getenv("VESK_DRY_RUN") ? std::getenv("VESK_DRY_RUN") : "";
    ASSERT_EQ(dryRun, "");
    // The words reach the program as they are: no shell splits or expands them.
    EXPECT_EQ(ProcessUtils::runArgv({ "sh", "-c", "test \"$0\" = 'a b;c $HOME'", "a b;c $HOME" }), 0);
    EXPECT_EQ(ProcessUtils::runArgv({ "sh", "-c", "exit 3" }), 3);
    EXPECT_EQ(ProcessUtils::runArgv({ "/nonexistent/program" }), 127);
    EXPECT_EQ(ProcessUtils::runArgv({}), -1);
    int pid = ProcessUtils::spawnArgv({ "sh", "-c", "exit 4" });
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 4);
}
