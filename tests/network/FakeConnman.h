#ifndef VESK_TESTS_NETWORK_FAKECONNMAN_H
#define VESK_TESTS_NETWORK_FAKECONNMAN_H

#include "support/ChildProcess.h"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The fake ConnMan (platform/connman/connmand) on the shared private bus,
// steered through its control interface on a connection of the test's own
// (so the test is not ConnMan's bus name). Killed when it goes out of scope
// and with the test process.
class FakeConnman {
public:
    FakeConnman();
    ~FakeConnman();
    FakeConnman(const FakeConnman&) = delete;
    FakeConnman& operator=(const FakeConnman&) = delete;

    pid_t pid() const { return _process->pid(); }
    GDBusConnection* connection() const { return _connection; }

    void addService(const std::string& id, const std::string& name, int strength, const std::string& state,
        const std::string& passphrase);
    void setServiceState(const std::string& id, const std::string& state);
    void setState(const std::string& state);
    void setTechnologyPowered(const std::string& technology, bool on);
    void setScanFails(bool fail);
    void setConnectDelay(int milliseconds);
    void failSetProperty(const std::string& name, bool fail);
    std::vector<std::string> journal();
    // The journal entries that start with prefix, in order.
    std::vector<std::string> journalWith(const std::string& prefix);

    // A control call; null on error (its message in error when given).
    GVariant* control(
        const char* method, GVariant* parameters, const char* replyType, std::string* error = nullptr);
    // A call to the fake's net.connman objects from the test's connection.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
        const char* replyType, std::string* error = nullptr);

private:
    std::unique_ptr<ChildProcess> _process;
    GDBusConnection* _connection = nullptr;
};

#endif
