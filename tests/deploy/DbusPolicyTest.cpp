/*
 * Runs a private message bus that combines deny-by-default rules with the deployed policy file,
 * starts the manager on it, and checks by the exit status of dbus-send who may call the manager.
 * The order counts: the bus has to listen before the manager starts, and root's call has to
 * succeed before a refusal of another account proves anything about the policy.
 */
#include "support/ChildProcess.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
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
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon is started to read it.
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
        _bus = spawn({ "dbus-daemon", "--nofork", "--config-file=" + config }, -1);
    }
    // The manager goes first, while its bus still runs. It is null when startManager was not
    // called.
    ~PolicyBus()
    {
        if (_manager)
            _manager->stop();
        _bus->stop();
    }

    const std::string& address() const { return _address; }

    void startManager(const std::string& state)
    {
        // The manager inherits this address and so joins the private bus instead of the machine's
        // system bus. The variable is removed right after the spawn to keep it from later
        // children.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", _address.c_str(), 1);
        _manager = spawn({ VESK_BINARY_DIR "/platform/manager/vesk-manager", "--state", state }, -1);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Exit status of a dbus-send call to the manager, as the given user.
    int callManager(uid_t uid) const
    {
        // With --print-reply dbus-send waits for the answer, so a refusal ends in a nonzero
        // status. Without it the tool would exit with 0 once the message was sent.
        return spawn({ "dbus-send", "--bus=" + _address, "--print-reply", "--dest=org.vesk.Manager",
                         "/org/vesk/Manager", "org.vesk.Manager.GetItem", "int32:0" },
            static_cast<int>(uid))
            ->wait(std::chrono::seconds(30));
    }

private:
    static std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& args, int uid)
    {
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Discard;
        options.uid = uid;
        options.deathSignal = SIGTERM;
        return std::make_unique<ChildProcess>(args, options);
    }

    std::string _address;
    std::unique_ptr<ChildProcess> _bus;
    std::unique_ptr<ChildProcess> _manager;
};

} // namespace

TEST(DbusPolicy, RootOwnsAndCallsTheManagerAndNobodyElseCalls)
{
    TestRoot root;
    PolicyBus bus(root.dir());
    // The socket file appears when the daemon begins to listen; a manager started earlier could
    // find no bus to connect to.
    ASSERT_TRUE(waitUntil([&] { return ::access((root.dir() + "/bus").c_str(), F_OK) == 0; }));
    bus.startManager(root.dir() + "/state.json");
    // Root may own the name (the manager comes up) and call it.
    EXPECT_TRUE(waitUntil([&] { return bus.callManager(0) == 0; }));
    // Any other account is refused.
    EXPECT_NE(bus.callManager(65534), 0);
    // A child that could not change its user would also give a nonzero status and satisfy the
    // check above without the policy having refused anything.
    EXPECT_NE(bus.callManager(65534), 126) << "could not switch to the account nobody";
}
