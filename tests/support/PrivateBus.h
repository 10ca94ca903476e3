#ifndef VESK_TESTS_SUPPORT_PRIVATEBUS_H
#define VESK_TESTS_SUPPORT_PRIVATEBUS_H

#include <gio/gio.h>
#include <memory>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

// A private dbus-daemon plus the manager service (vesk-manager), with
// DBUS_SYSTEM_BUS_ADDRESS pointing at it while the object lives.
//
// GLib keeps one system-bus connection per process, so a test program uses
// one bus: take PrivateBus::shared() (started on first use, stopped at exit)
// and call reset() at the start of each test. The manager can be stopped and
// started again on the same bus. Both end with the thread that started them.
class ChildProcess;

class PrivateBus {
public:
    // Starts the bus and the manager; extra arguments go to the manager.
    explicit PrivateBus(const std::vector<std::string>& managerArgs = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    static PrivateBus& shared();

    const std::string& address() const { return _address; }
    const std::string& dir() const { return _dir; }
    std::string statePath() const { return _dir + "/manager-state.db"; }
    pid_t managerPid() const;

    // Starts the manager (when it is not running) and waits until it owns its
    // name. False when it did not come up within 5 s.
    bool startManager(const std::vector<std::string>& args = {});
    // SIGTERM, then waits for it to end (it saves its state).
    void stopManager();

    // The control interface of the manager.
    void reset();
    bool fireTimer(int appId, int timerId);
    bool fireAlarm(int appId, int alarmId);
    void setTimeScale(double scale);
    void holdReady(bool hold);
    void injectFailure(const std::string& method, int count);
    std::vector<std::string> journal();
    std::vector<std::tuple<int, int, int, int>> listTimers(); // app, timer, mode, ms
    std::vector<std::tuple<int, int, int>> listAlarms(); // app, alarm, seconds
    // Waits until the journal holds the entry at least count times.
    bool waitForJournal(const std::string& entry, int count = 1, int timeoutMillis = 5000);

    // A call to the manager on the fixture's own connection; null on error
    // (the message in error when given).
    GVariant* call(const char* interface, const char* method, GVariant* parameters, const char* replyType,
        std::string* error = nullptr);

private:
    void startBus();
    void stopBus();
    bool managerOwnsName();

    std::string _dir;
    std::string _address;
    std::string _oldAddress;
    bool _hadOldAddress = false;
    std::unique_ptr<ChildProcess> _bus;
    std::unique_ptr<ChildProcess> _manager;
    std::vector<std::string> _managerArgs;
    GDBusConnection* _connection = nullptr;
};

#endif
