#ifndef VESK_PLATFORM_MANAGER_MANAGERSERVICE_H
#define VESK_PLATFORM_MANAGER_MANAGERSERVICE_H

#include "platform/manager/StateStore.h"

#include <atomic>
#include <deque>
#include <functional>
#include <gio/gio.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The central manager service: owns "org.vesk.Manager" on the system bus and
// serves items, texts, localised text ids, signals, timers, alarm clocks,
// messages and the Wi-Fi pair, plus a control interface for tests.
class ManagerService {
public:
    struct Options {
        // The state database; empty keeps the state in memory only.
        std::string statePath;
        // A JSON state file of earlier versions, imported once.
        std::string legacyStatePath;
        std::string seedPath;
        std::string catalogueDir;
        double timeScale = 1.0;
        bool holdReady = false;
        // The journal of emitted signals keeps the latest this many.
        size_t journalLimit = 10000;
    };

    explicit ManagerService(const Options& options);
    ~ManagerService();
    ManagerService(const ManagerService&) = delete;
    ManagerService& operator=(const ManagerService&) = delete;

    // Connects, registers the object, sets readiness and owns the name; then
    // runs until SIGTERM or SIGINT. Returns the exit status.
    int run();

private:
    using Key = std::pair<int, int>; // app id, timer or alarm id

    struct Timer {
        int mode = 0;
        int milliseconds = 0;
        long long due = 0; // a one-shot's, in milliseconds of the wall clock
        guint source = 0;
    };
    struct Alarm {
        int seconds = 0;
        // The instant it is armed for, in milliseconds of the wall clock.
        long long due = 0;
        guint source = 0;
    };

    // The outcome of one method call: a reply value or a D-Bus error.
    struct Answer {
        GVariant* reply = nullptr; // floating until sent
        std::string errorName;
        std::string errorMessage;
        void value(GVariant* v) { reply = v; }
        void error(const char* name, const std::string& message)
        {
            errorName = name;
            errorMessage = message;
        }
        void invalid(const std::string& message) { error("org.freedesktop.DBus.Error.InvalidArgs", message); }
    };

    static GDBusMessage* onFilter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self);
    static void onFilterReleased(gpointer self);
    void removeFilter();
    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    void handleManagerCall(const std::string& method, GVariant* parameters, Answer& answer);
    void handleControlCall(
        const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    bool takeInjectedFailure(const std::string& method, Answer& answer);

    void emit(const char* signal, GVariant* parameters, const std::string& journalEntry);
    guint scaledInterval(int milliseconds) const;
    void armTimer(const Key& key, int mode, int milliseconds, guint interval, long long due = 0);
    void cancelTimer(const Key& key);
    void forgetOneShot(const Key& key);
    void fireTimer(const Key& key);
    static gboolean onTimer(gpointer data);
    void restoreTimers(const StateStore::Timers& timers, const StateStore::Alarms& alarms);
    void setAlarm(const Key& key, int seconds);
    void armAlarm(const Key& key, Alarm& alarm);
    void storeAlarm(const Key& key, const Alarm& alarm);
    bool keepTimerRows(const std::function<bool()>& write);
    void cancelAlarm(const Key& key);
    static gboolean onAlarm(gpointer data);
    std::string currentLanguage() const;
    std::string lookupText(const std::string& textId) const;

    void loadCatalogues();
    bool loadValues(const std::string& path, StateStore::Items& items, StateStore::Texts& texts,
        StateStore::Wifi& wifi) const;
    void applySeed();
    void openState();
    bool storable();
    StateStore::Timers storedTimers() const;
    StateStore::Alarms storedAlarms() const;
    void resetState();
    static gboolean onSync(gpointer self);
    void journal(std::string entry);

    // Calls of org.vesk.Manager are answered on GDBus's worker thread, the
    // rest on the main loop: this lock guards the state below.
    std::mutex _mutex;
    Options _options;
    double _timeScale;
    bool _ready = false;
    GDBusConnection* _connection = nullptr;
    GMainLoop* _loop = nullptr;
    guint _registration = 0;
    guint _controlRegistration = 0;
    guint _syncSource = 0;
    guint _filter = 0;
    bool _filterReleased = false;
    int _status = 0;
    // Some timer or alarm clock is armed without its row (the disk took no
    // writes): every row is written again at the next one it takes.
    bool _timerRowsMissing = false;
    bool _timerRowsLogged = false;

    StateStore _store;
    StateStore::Items _items;
    StateStore::Texts _texts;
    StateStore::Wifi _wifi;
    std::map<std::string, std::map<std::string, std::string>> _catalogues; // language -> id -> text
    std::map<Key, Timer> _timers;
    std::map<Key, Alarm> _alarms;
    std::map<std::string, int> _failures; // method -> calls still to fail
    std::deque<std::string> _journal;
    size_t _journalBytes = 0;
    // Signal bytes handed to GDBus and not yet written; updated on its worker
    // thread too.
    std::atomic<size_t> _unsentSignalBytes { 0 };
    size_t _droppedSignals = 0;
};

#endif
