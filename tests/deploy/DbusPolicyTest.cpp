#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A bus with the system bus's default policy (method calls and name
// ownership denied) plus the shipped policy of org.vesk.Manager.
class PolicyBus {
public:
    explicit PolicyBus(const std::string& dir)
    {
        std::string config = dir + "/bus.conf";
        std::ofstream(config)
            << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)"
            << dir << R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
  </policy>
  <include>)"
            << VESK_SOURCE_DIR << R"(/deploy/dbus/org.vesk.Manager.conf</include>
</busconfig>
)";
        ::chmod(dir.c_str(), 0755);
        _address = "unix:path=" + dir + "/bus";
        _busPid = spawn({ "dbus-daemon", "--nofork", "--config-file=" + config }, -1);
    }
    ~PolicyBus()
    {
        for (pid_t pid : { _managerPid, _busPid }) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    const std::string& address() const { return _address; }

    void startManager(const std::string& state)
    {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", _address.c_str(), 1);
        _managerPid = spawn({ VESK_BINARY_DIR "/platform/manager/vesk-manager", "--state", state }, -1);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Exit status of a dbus-send call to the manager, as the given user.
    int callManager(uid_t uid) const
    {
        pid_t pid = spawn({ "dbus-send", "--bus=" + _address, "--print-reply", "--dest=org.vesk.Manager",
                              "/org/vesk/Manager", "org.vesk.Manager.GetItem", "int32:0" },
            static_cast<int>(uid));
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static pid_t spawn(std::vector<std::string> args, int uid)
    {
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            // The bus and the manager end with the test, even when it is killed.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
                _exit(126);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    std::string _address;
    pid_t _busPid = -1;
    pid_t _managerPid = -1;
};

bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 250; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(DbusPolicy, RootOwnsAndCallsTheManagerAndNobodyElseCalls)
{
    TestRoot root;
    PolicyBus bus(root.dir());
    ASSERT_TRUE(eventually([&] { return ::access((root.dir() + "/bus").c_str(), F_OK) == 0; }));
    bus.startManager(root.dir() + "/state.json");
    // Root may own the name (the manager comes up) and call it.
    EXPECT_TRUE(eventually([&] { return bus.callManager(0) == 0; }));
    // Any other account is refused.
    EXPECT_NE(bus.callManager(65534), 0);
    EXPECT_NE(bus.callManager(65534), 126) << "could not switch to the account nobody";
}
