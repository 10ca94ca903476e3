/*
 * Drives the real veskCli inside a tmux session, because line editing, recall and Tab completion
 * need a terminal and not a pipe. Keys go in through send-keys, and the test polls the captured
 * screen for the expected text before it types on. The tool talks to the private bus and reads its
 * files below the test root.
 */
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// A tmux server of the test's own, on its own socket.
class Tmux {
public:
    explicit Tmux(const std::string& socket)
        : _socket(socket)
    {
    }
    // Stops the session even when a failed ASSERT leaves the test early. The object is declared
    // after root, so it goes first, while root, whose directory holds the socket, still exists.
    ~Tmux() { run("kill-server"); }

    int run(const std::string& arguments) const
    {
        // The result is the raw status from system, so 0 means that tmux succeeded.
        return std::system(("tmux -S '" + _socket + "' " + arguments + " >/dev/null 2>&1").c_str());
    }
    std::string screen() const
    {
        std::string text;
        FILE* pipe = popen(("tmux -S '" + _socket + "' capture-pane -p -t cli").c_str(), "r");
        if (!pipe)
            return text;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
        return text;
    }
    // Waits until the screen shows the text.
    bool waitFor(const std::string& text) const
    {
        // The screen is captured anew on each try, since the tool draws at its own pace.
        return waitUntil([&] { return screen().find(text) != std::string::npos; }, std::chrono::seconds(10));
    }

private:
    std::string _socket;
};

} // namespace

TEST(VeskCliTerminal, MenusHistoryAndCompletionInARealTerminal)
{
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    PrivateBus& bus = PrivateBus::shared();
    bus.reset();
    TestRoot root;
    root.writeFile("/scripts/blink-relay.txt", "(relay 1)");

    Tmux tmux(root.dir() + "/tmux.sock");
    std::string command = "env DBUS_SYSTEM_BUS_ADDRESS='" + bus.address() + "' VESK_ROOT='" + root.dir()
        + "' TERM=xterm " VESK_BINARY_DIR "/cli/veskCli";
    // capture-pane shows the visible pane, so a size of 120 by 50 leaves room for a menu and its
    // output together.
    ASSERT_EQ(tmux.run("new-session -d -s cli -x 120 -y 50 \"" + command + "\""), 0);
    ASSERT_TRUE(tmux.waitFor(">>")) << tmux.screen();

    // A menu and one of its commands.
    tmux.run("send-keys -t cli info Enter");
    ASSERT_TRUE(tmux.waitFor("getTelegramURL")) << tmux.screen();
    tmux.run("send-keys -t cli getFactoryDeviceId Enter");
    EXPECT_TRUE(tmux.waitFor("Factory ID:[VSK-0001-A1B2C3D4E5F6]")) << tmux.screen();

    // The recall list holds the menu's words, the last one first.
    tmux.run("send-keys -t cli Up");
    EXPECT_TRUE(tmux.waitFor("? getTelegramURL")) << tmux.screen();
    // C-u clears the recalled word first; otherwise "back" would be appended to it.
    tmux.run("send-keys -t cli C-u back Enter");

    // File names complete with Tab.
    tmux.run("send-keys -t cli script Enter");
    ASSERT_TRUE(tmux.waitFor("setScript script.txt")) << tmux.screen();
    // The quotes keep the space in the typed line, and Tab follows as a key of its own.
    tmux.run("send-keys -t cli 'setScript " + root.dir() + "/scripts/blink' Tab");
    EXPECT_TRUE(tmux.waitFor("blink-relay.txt")) << tmux.screen();
    tmux.run("send-keys -t cli Enter getScript Enter");
    EXPECT_TRUE(tmux.waitFor("(relay 1)")) << tmux.screen();

    std::string screen = tmux.screen();
    std::ofstream(VESK_BINARY_DIR "/tests/cli/veskCli-screen.txt") << screen;

    // End of input at the top prompt ends the tool.
    tmux.run("send-keys -t cli back Enter C-d");
    // The session lives as long as the tool in it, so has-session starts to fail once veskCli has
    // ended.
    bool ended = waitUntil([&] { return tmux.run("has-session -t cli") != 0; });
    EXPECT_TRUE(ended);
}
