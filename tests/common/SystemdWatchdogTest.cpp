#include "common/SystemdWatchdog.h"
#include "support/ChildProcess.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// A notification socket of the test's own, standing in for systemd's.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path)
        : _path(path)
    {
        _fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        _path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            ADD_FAILURE() << "bind " << _path;
        setenv("NOTIFY_SOCKET", _path.c_str(), 1);
    }
    ~NotifySocket()
    {
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        ::close(_fd);
    }

    // The next datagram, or empty after the time-out.
    std::string receive(int timeoutMillis)
    {
        pollfd p { _fd, POLLIN, 0 };
        if (::poll(&p, 1, timeoutMillis) <= 0)
            return {};
        char buffer[512];
        ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    std::string _path;
    int _fd = -1;
};

std::string readinessText(pid_t pid)
{
    return "READY=1\nSTATUS=Processing requests...\nMAINPID=" + std::to_string(pid);
}

} // namespace

TEST(SystemdWatchdog, StartReportsReadinessAndDerivesTheInterval)
{
    TestRoot root;
    struct {
        const char* watchdogUsec; // nullptr: no watchdog configured
        bool enabled;
        uint64_t interval;
    } cases[] = {
        { "30000000", true, 10000000 },
        { "1000", true, 333 },
        { nullptr, false, 0 },
        // A query that fails counts as off, so the caller never loops on a zero interval.
        { "not-a-number", false, 0 },
        { "0", false, 0 },
    };
    for (const auto& c : cases) {
        NotifySocket socket(root.dir() + "/notify");
        if (c.watchdogUsec)
            setenv("WATCHDOG_USEC", c.watchdogUsec, 1);
        SystemdWatchdog watchdog;
        EXPECT_EQ(watchdog.start(), c.enabled) << (c.watchdogUsec ? c.watchdogUsec : "unset");
        EXPECT_EQ(watchdog.getInterval(), c.interval);
        EXPECT_EQ(socket.receive(1000), readinessText(getpid()));
        ::unlink((root.dir() + "/notify").c_str());
    }
}

TEST(SystemdWatchdog, KickRightAfterStartSendsNothing)
{
    TestRoot root;
    NotifySocket socket(root.dir() + "/notify");
    setenv("WATCHDOG_USEC", "30000000", 1);
    SystemdWatchdog watchdog;
    ASSERT_TRUE(watchdog.start());
    ASSERT_EQ(socket.receive(1000), readinessText(getpid()));
    watchdog.kick();
    EXPECT_EQ(socket.receive(100), "");
    EXPECT_GE(watchdog.elapsedMicroseconds(), 0);
}

TEST(SystemdWatchdog, ChildKicksAtTheInterval)
{
    TestRoot root;
    NotifySocket socket(root.dir() + "/notify");
    // A period of 300 ms gives a 100 ms interval. The child calls kick every
    // 5 ms until it has sent 5 notifications; sending on every call would
    // take far less than the 500 ms the interval asks for. Counted in sends,
    // not in time, the check holds on a busy machine.
    ChildProcess child([] {
        setenv("WATCHDOG_USEC", "300000", 1);
        SystemdWatchdog watchdog;
        const auto start = std::chrono::steady_clock::now();
        if (!watchdog.start() || watchdog.getInterval() != 100000)
            return 2;
        int sends = 0;
        const auto deadline = start + std::chrono::seconds(30);
        while (sends < 5 && std::chrono::steady_clock::now() < deadline) {
            const int64_t before = watchdog.elapsedMicroseconds();
            watchdog.kick();
            sends += watchdog.elapsedMicroseconds() < before;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (sends < 5)
            return 3;
        return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500) ? 0 : 4;
    });

    EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0)
        << "2: no interval, 3: too few sends, 4: sent too often";
    EXPECT_EQ(socket.receive(5000), readinessText(child.pid()));
    size_t kicks = 0;
    for (std::string text = socket.receive(1000); !text.empty(); text = socket.receive(100)) {
        EXPECT_EQ(text, "WATCHDOG=1");
        ++kicks;
    }
    EXPECT_EQ(kicks, 5u) << "one datagram per send";
}