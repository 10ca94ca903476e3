#ifndef VESK_PLATFORM_MANAGER_STATESTORE_H
#define VESK_PLATFORM_MANAGER_STATESTORE_H

#include <map>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// The manager's lasting state (items, texts, the Wi-Fi pair, armed timers
// and alarm clocks) in an SQLite database in WAL mode, mode 0600. Each write is one transaction, committed
// before it returns; a power cut loses at most what came after the last
// sync(). Not thread-safe: the caller serialises every call.
class StateStore {
public:
    using Items = std::map<int, std::pair<std::string, std::string>>;
    using Texts = std::map<int, std::string>;
    using Wifi = std::pair<std::string, std::string>;
    using Key = std::pair<int, int>; // app id, timer or alarm id
    struct Timer {
        int mode = 0;
        int milliseconds = 0;
        // A one-shot's due time, in milliseconds of the wall clock.
        long long due = 0;
    };
    using Timers = std::map<Key, Timer>;
    struct Alarm {
        int seconds = 0; // of the local day
        // The instant it is armed for, in milliseconds of the wall clock;
        // 0 when not known.
        long long due = 0;
    };
    using Alarms = std::map<Key, Alarm>;

    explicit StateStore(std::string path);
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // Opens or creates the database. A file that is not a readable database is
    // set aside as "<path>.bad" and a new one is made. False when none can be
    // opened (the reason in error()).
    bool open();
    bool isOpen() const { return _db != nullptr; }
    const std::string& error() const { return _error; }
    const std::string& path() const { return _path; }

    // Adds what the database holds to the given values.
    bool load(Items& items, Texts& texts, Wifi& wifi);
    bool loadTimers(Timers& timers, Alarms& alarms);
    // The same from a database that could not be opened for writing.
    bool loadReadOnly(Items& items, Texts& texts, Wifi& wifi, Timers& timers, Alarms& alarms);
    // Stores every value and the import mark in one transaction.
    bool importAll(const Items& items, const Texts& texts, const Wifi& wifi);
    bool wasImported();

    bool setItem(int id, const std::string& key, const std::string& value);
    bool setText(int id, const std::string& text);
    bool setWifi(const std::string& ssid, const std::string& passphrase);
    bool setTimer(const Key& key, const Timer& timer);
    bool removeTimer(const Key& key);
    bool setAlarm(const Key& key, const Alarm& alarm);
    bool removeAlarm(const Key& key);
    // Replaces every stored timer and alarm clock with these, in one
    // transaction.
    bool replaceTimers(const Timers& timers, const Alarms& alarms);
    // Removes every value, timer and alarm clock.
    bool clear();
    // Writes the write-ahead log to the disk when anything was committed
    // since the last call.
    void sync();

private:
    bool openFile();
    bool addAlarmDue();
    bool readOnly(const std::string& name, int flags, Items& items, Texts& texts, Wifi& wifi, Timers& timers,
        Alarms& alarms);
    void close();
    bool exec(const char* sql);
    bool run(sqlite3_stmt* statement);
    sqlite3_stmt* prepare(const char* sql);
    bool fail(const char* what);

    std::string _path;
    std::string _error;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _setItem = nullptr;
    sqlite3_stmt* _setText = nullptr;
    sqlite3_stmt* _setWifi = nullptr;
    sqlite3_stmt* _setTimer = nullptr;
    sqlite3_stmt* _removeTimer = nullptr;
    sqlite3_stmt* _setAlarm = nullptr;
    sqlite3_stmt* _removeAlarm = nullptr;
    bool _unsynced = false;
    bool _notADatabase = false;
};

#endif
