#include "support/PeerPort.h"

#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Stand-ins for a test peer: a shell that writes (or never writes) its port
// file the way the peers do, a temporary file renamed into place.
class PeerPortTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (_hadTimeout)
            setenv("VESK_TEST_TIMEOUT", _timeout.c_str(), 1);
        else
            unsetenv("VESK_TEST_TIMEOUT");
    }

    // The time-out the wait takes as the test's own, for this test.
    void setTestTimeout(const std::string& seconds) { setenv("VESK_TEST_TIMEOUT", seconds.c_str(), 1); }

    std::unique_ptr<ChildProcess> startPeer(const std::string& script)
    {
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = _root.dir();
        return std::make_unique<ChildProcess>(
            std::vector<std::string> { "/bin/sh", "-c", script, "peer", portFile() }, options);
    }

    // The message waitForPeerPort throws, empty when it returned a port.
    std::string failure(ChildProcess& peer)
    {
        try {
            waitForPeerPort(peer, portFile(), "the stand-in");
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    std::string portFile() const { return _root.dir() + "/peer.port"; }

    TestRoot _root;
    const char* _saved = std::getenv("VESK_TEST_TIMEOUT");
    bool _hadTimeout = _saved != nullptr;
    std::string _timeout = _saved ? _saved : "";
};

// A peer that fails at its start is reported at once with its standard
// error, one that writes something else than a port too, and one that has
// written nothing within half the test's time-out (here 4 s: 2 s; it would
// write after 20 s).
TEST_F(PeerPortTest, APeerThatGivesNoPortFailsWithItsStandardError)
{
    struct Case {
        const char* what;
        const char* script;
        const char* testTimeout;
        std::string expected;
    };
    const Case cases[] = {
        { "ends at its start", "echo 'No module named aiohttp' >&2; exit 3", "300",
            "the stand-in ended (status 3) before it wrote its port; its standard error:\n"
            "No module named aiohttp\n" },
        { "writes no number",
            "echo 'listening' >&2; echo 'port?' > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; sleep 60", "300",
            "the stand-in wrote no port number into " + portFile() + "; its standard error:\nlistening\n" },
        { "writes too late",
            "echo 'loading certificates' >&2; sleep 20; echo 4711 > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; sleep "
            "60",
            "4", "the stand-in wrote no port within 2 s; its standard error:\nloading certificates\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(portFile().c_str());
        setTestTimeout(c.testTimeout);
        auto peer = startPeer(c.script);
        EXPECT_EQ(failure(*peer), c.expected);
    }
}

// A peer whose start takes longer than 30 s (Python and its certificates on
// a busy machine) is waited for within the test's own time-out.
TEST_F(PeerPortTest, APeerThatStartsSlowlyIsWaitedFor)
{
    auto peer = startPeer("sleep 35; echo 4711 > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; sleep 60");
    EXPECT_EQ(waitForPeerPort(*peer, portFile(), "the stand-in"), 4711);
}

TEST_F(PeerPortTest, ATestTimeOutThatIsNoNumberOfSecondsIsRefused)
{
    for (const char* text : { "abc", "0", "-5", "30s" }) {
        SCOPED_TRACE(text);
        setTestTimeout(text);
        EXPECT_THROW(testTimeout(), std::invalid_argument);
    }
}

} // namespace
