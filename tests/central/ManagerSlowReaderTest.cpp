/*
 * Checks that a subscriber which stops reading makes the service drop signals instead of piling
 * them up in memory. The test starts its own bus, the service and a gdbus monitor as child
 * processes, and freezes the monitor once a signal has reached it. It then floods the service with
 * large messages, waits for its notice of dropped signals, kills the monitor and checks that calls
 * are answered again. The peak memory is compared with the level before the flood, so that level
 * must be taken before the first large message.
 */
#include "support/ChildProcess.h"
#include "support/ProcessMemory.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A bus of its own that stops reading from a sender once 4 MiB of its
// messages wait in other peers' queues: a subscriber that stops reading
// soon stalls the service.
const char* const gStallingBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
  <limit name="max_incoming_bytes">4194304</limit>
  <limit name="max_outgoing_bytes">1073741824</limit>
</busconfig>
)";

// Returns null when the call fails or its time runs out; the error itself is discarded. The caller
// owns the reply and must release it, while floating parameters are taken over by the call.
GVariant* callManager(
    GDBusConnection* connection, const char* method, GVariant* parameters, int timeoutMillis)
{
    return g_dbus_connection_call_sync(connection, "org.vesk.Manager", "/org/vesk/Manager",
        "org.vesk.Manager", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMillis, nullptr,
        nullptr);
}

TEST(ManagerSlowReader, ASubscriberThatStopsReadingCostsDroppedSignalsNotMemory)
{
    // Declared before the processes, so it is destroyed after them and the directory with the
    // configuration and the socket outlasts the bus.
    TestRoot root;
    root.writeFile("/bus.conf", gStallingBusConfig);
    ChildProcess::Options busOptions;
    busOptions.io = ChildProcess::Io::Pipe;
    // The daemon prints its address to descriptor 1, which is the pipe read below, and --nofork
    // keeps it the very process this object started.
    ChildProcess bus({ "dbus-daemon", "--config-file=" + root.path("/bus.conf"),
                         "--address=unix:path=" + root.path("/bus"), "--nofork", "--print-address=1" },
        busOptions);
    std::string address;
    ASSERT_TRUE(bus.readLine(address, std::chrono::seconds(10)) && !address.empty());

    ChildProcess::Options managerOptions;
    managerOptions.io = ChildProcess::Io::Capture;
    // Points the service to this bus in place of the system's own.
    managerOptions.env = { { "DBUS_SYSTEM_BUS_ADDRESS", address } };
    ChildProcess manager({ programPath("platform/manager/vesk-manager"), "--state", "" }, managerOptions);
    // The message bus flag makes GDBus say hello to the daemon; without it the connection would
    // get no unique name and could not call the service.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    // Calls fail until the service has taken its name on the bus, so the first reply marks it as
    // ready.
    ASSERT_TRUE(waitUntil([&] {
        GVariant* reply = callManager(connection, "GetItem", g_variant_new("(i)", 0), 1000);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }));

    ChildProcess::Options monitorOptions;
    monitorOptions.io = ChildProcess::Io::Pipe;
    ChildProcess monitor(
        { "gdbus", "monitor", "--address", address, "--dest", "org.vesk.Manager" }, monitorOptions);
    std::string line;
    while (line.find("is owned by") == std::string::npos)
        ASSERT_TRUE(monitor.readLine(line, std::chrono::seconds(10))) << "gdbus monitor gave no owner";
    // Its subscription learns the service's owner by a call of its own, so
    // signals go until one reaches it.
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        GVariant* probe = callManager(connection, "SetSignal", g_variant_new("(i)", 0), 10000);
        ASSERT_NE(probe, nullptr);
        g_variant_unref(probe);
        // Takes lines until the signal shows or 200 ms pass without a new one; only then is the
        // next probe sent.
        while (!seen && monitor.readLine(line, std::chrono::milliseconds(200)))
            seen = line.find("SendSignal") != std::string::npos;
    }
    ASSERT_TRUE(seen) << "gdbus monitor saw no signal";
    ::kill(monitor.pid(), SIGSTOP);

    // Resident size in kB, read once the monitor is frozen and before the flood.
    const long before = statusValue(manager.pid(), "VmRSS:");
    // 50 MB of priority messages, without waiting for answers the stalled
    // bus would hold back.
    const std::string text(1000 * 1000, 'm');
    // 50 messages of 1,000,000 characters are far more than the 4194304 bytes the bus lets wait
    // from one sender.
    for (int i = 0; i < 50; ++i) {
        GDBusMessage* message = g_dbus_message_new_method_call(
            "org.vesk.Manager", "/org/vesk/Manager", "org.vesk.Manager", "SetPriorityMessage");
        g_dbus_message_set_body(message, g_variant_new("(iis)", 3, i, text.c_str()));
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
        ASSERT_TRUE(g_dbus_connection_send_message(
            connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr));
        // The connection holds its own reference while the message is queued, so this one can go.
        g_object_unref(message);
    }
    ASSERT_TRUE(g_dbus_connection_flush_sync(connection, nullptr, nullptr));
    EXPECT_TRUE(waitUntil([&] { return manager.errors().find("signals are dropped") != std::string::npos; },
        std::chrono::seconds(60)))
        << manager.errors();

    // The subscriber goes; the bus reads the service again and every call
    // sent before this one has been handled when it is answered.
    monitor.stop(SIGKILL);
    GVariant* reply = callManager(connection, "SetSignal", g_variant_new("(i)", 1), 60000);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    reply = callManager(connection, "SetSignal", g_variant_new("(i)", 2), 60000);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    // This notice differs from the one awaited earlier: "were" instead of "are", so the earlier
    // text cannot satisfy this check.
    EXPECT_NE(manager.errors().find("signals were dropped"), std::string::npos) << manager.errors();

    // VmHWM is the highest resident size so far, so memory that grew during the flood and was
    // given back since still counts.
    const long grown = statusValue(manager.pid(), "VmHWM:") - before;
    const long limit = allowedGrowthKb(48 * 1024);
    EXPECT_LT(grown, limit) << "kB grown at the peak";
    g_object_unref(connection);
}

} // namespace
