/*
 * Keeps the manager's state in SQLite tables and hands it back as maps. open() creates or repairs
 * the schema and prepares one persistent statement per kind of write; the setters bind their
 * values to these and pass them to run(), which steps and resets them. Those statements, the
 * connection, the error text and the unsynced flag are shared by the methods, so calls must not
 * overlap. Commits gather in the write-ahead log until sync() moves them into the database file.
 * Where the file cannot be written, loadReadOnly() opens a short-lived connection instead and
 * leaves the store closed.
 */
#include "platform/manager/StateStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Run at each open, so every statement must tolerate tables that already exist. The primary keys
// are what lets INSERT OR REPLACE overwrite a row instead of adding a second one, and the CHECK
// holds wifi to a single row with id 0.
const char* const gSchema
    = "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, key TEXT NOT NULL, "
      "value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS wifi (id INTEGER PRIMARY KEY CHECK (id = 0), "
      "ssid TEXT NOT NULL, passphrase TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS marks (name TEXT PRIMARY KEY);"
      "CREATE TABLE IF NOT EXISTS timers (app INTEGER NOT NULL, timer INTEGER NOT NULL, "
      "mode INTEGER NOT NULL, ms INTEGER NOT NULL, due INTEGER NOT NULL, "
      "PRIMARY KEY (app, timer));"
      "CREATE TABLE IF NOT EXISTS alarms (app INTEGER NOT NULL, alarm INTEGER NOT NULL, "
      "seconds INTEGER NOT NULL, due INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (app, alarm));";

// The text is fetched before its byte count, as sqlite3_column_bytes() then gives the length of
// that same UTF-8 form. Using the count keeps embedded zero bytes, and a NULL column becomes an
// empty string.
std::string column(sqlite3_stmt* statement, int index)
{
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text),
               static_cast<size_t>(sqlite3_column_bytes(statement, index)))
                : std::string();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string need not outlive the call.
// An empty string is bound as empty text, not as NULL, and so satisfies the NOT NULL columns.
void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

StateStore::StateStore(std::string path)
    : _path(std::move(path))
{
}

StateStore::~StateStore()
{
    // Must come before close(), since sync() does nothing once the connection is gone.
    sync();
    close();
}

// Also serves half-finished opens: finalizing a null statement does nothing. The statements go
// first, because sqlite3_close() refuses a connection that still has some, and the pointers are
// cleared so that a second call or a later open() starts afresh.
void StateStore::close()
{
    for (sqlite3_stmt** statement :
        { &_setItem, &_setText, &_setWifi, &_setTimer, &_removeTimer, &_setAlarm, &_removeAlarm }) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (_db)
        sqlite3_close(_db);
    _db = nullptr;
}

// Returns false so that callers can write "return fail(...)". SQLite's message belongs to the
// connection, so this has to run before close(); without a connection a setter's error reads
// "write: no database".
bool StateStore::fail(const char* what)
{
    _error = std::string(what) + ": " + (_db ? sqlite3_errmsg(_db) : "no database");
    return false;
}

bool StateStore::open()
{
    if (_db)
        return true;
    if (openFile())
        return true;
    // Not a database (or a damaged one): keep it for inspection, start anew.
    if (!_notADatabase)
        return false;
    const std::string reason = _error;
    // openFile() has already closed its connection here, so nothing holds the file while it is
    // renamed. An earlier .bad file of the same name is replaced.
    if (std::rename(_path.c_str(), (_path + ".bad").c_str()) != 0)
        return false;
    // SQLite finds its log files by the database's name, so those of the old file would otherwise
    // be taken as belonging to the new one.
    unlink((_path + "-wal").c_str());
    unlink((_path + "-shm").c_str());
    g_printerr("vesk-manager: %s set aside as .bad (%s)\n", _path.c_str(), reason.c_str());
    return openFile();
}

bool StateStore::openFile()
{
    gchar* dir = g_path_get_dirname(_path.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    // Created 0600 before SQLite sees it: the state holds secrets, and the
    // log files SQLite adds take the database's mode.
    int fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A read-only file system ends here. _notADatabase is not set by this path, so open() does not
    // go on to rename the file.
    if (fd < 0) {
        _error = "cannot open " + _path;
        return false;
    }
    // The mode given to open() counts only when the file is created, so an existing file is
    // narrowed here. The descriptor is closed before SQLite opens the file, because POSIX drops a
    // process's locks on a file when any of its descriptors for it is closed.
    fchmod(fd, 0600);
    ::close(fd);

    if (sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // sqlite3_open_v2() usually leaves a handle even when it fails; it carries the message and
        // still has to be closed.
        fail("open");
        close();
        return false;
    }
    // Commits are not synced; the log goes to the disk at the checkpoint of
    // sync(), once a second, and not in the middle of a caller's write.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")
        || !exec("PRAGMA wal_autocheckpoint=0") || !exec("PRAGMA journal_size_limit=1048576")
        || !exec(gSchema) || !addAlarmDue()) {
        // Read before close() discards the connection. Only these two codes let open() set the
        // file aside; a locked database or a full disk, for example, leaves it in place.
        const int code = sqlite3_errcode(_db);
        _notADatabase = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
        close();
        return false;
    }
    // Prepared after the schema and addAlarmDue(), since preparing fails when a named table or
    // column, such as alarms.due, does not exist.
    _setItem = prepare("INSERT OR REPLACE INTO items (id, key, value) VALUES (?1, ?2, ?3)");
    _setText = prepare("INSERT OR REPLACE INTO texts (id, text) VALUES (?1, ?2)");
    _setWifi = prepare("INSERT OR REPLACE INTO wifi (id, ssid, passphrase) VALUES (0, ?1, ?2)");
    _setTimer
        = prepare("INSERT OR REPLACE INTO timers (app, timer, mode, ms, due) VALUES (?1, ?2, ?3, ?4, ?5)");
    _removeTimer = prepare("DELETE FROM timers WHERE app = ?1 AND timer = ?2");
    _setAlarm = prepare("INSERT OR REPLACE INTO alarms (app, alarm, seconds, due) VALUES (?1, ?2, ?3, ?4)");
    _removeAlarm = prepare("DELETE FROM alarms WHERE app = ?1 AND alarm = ?2");
    if (!_setItem || !_setText || !_setWifi || !_setTimer || !_removeTimer || !_setAlarm || !_removeAlarm) {
        close();
        return false;
    }
    return true;
}

// A database of an earlier version has alarm clocks without their due time.
bool StateStore::addAlarmDue()
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(
            _db, "SELECT 1 FROM pragma_table_info('alarms') WHERE name = 'due'", -1, &statement, nullptr)
        != SQLITE_OK)
        return fail("read");
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    // A row means that the column exists. SQLITE_DONE means that it does not, and adding it gives
    // the stored alarms a due time of 0, which stands for "not known". Any other result is an
    // error and fails the open.
    if (rc == SQLITE_ROW)
        return true;
    return rc == SQLITE_DONE && exec("ALTER TABLE alarms ADD COLUMN due INTEGER NOT NULL DEFAULT 0");
}

bool StateStore::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The first 40 characters identify the statement; for the schema that is "CREATE TABLE IF NOT
    // EXISTS items (id INT".
    _error = std::string(sql).substr(0, 40) + ": " + (message ? message : "failed");
    sqlite3_free(message);
    return false;
}

sqlite3_stmt* StateStore::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        fail("prepare");
        return nullptr;
    }
    return statement;
}

// Expects the parameters to be bound already. The reset comes whatever the result, as a statement
// that was stepped cannot be bound again before it, and clearing the bindings releases the copied
// texts. Outside an explicit transaction the step commits by itself; inside one it becomes part of
// it.
bool StateStore::run(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        return fail("write");
    _unsynced = true;
    return true;
}

bool StateStore::loadReadOnly(Items& items, Texts& texts, Wifi& wifi, Timers& timers, Alarms& alarms)
{
    if (_db)
        return load(items, texts, wifi) && loadTimers(timers, alarms);
    // On a read-only file system: a log left by a killed service is read
    // with it (it holds the last acknowledged writes); without one the
    // database file is read as it stands, as the log files cannot be made.
    if (readOnly(_path, SQLITE_OPEN_READONLY, items, texts, wifi, timers, alarms))
        return true;
    // The conversion needs an absolute path and gives null for a relative one. It also escapes
    // characters such as "?" in the path, so the query added below is the only one in the URI.
    gchar* uri = g_filename_to_uri(_path.c_str(), nullptr, nullptr);
    if (!uri)
        return false;
    // With immutable=1 SQLite takes no locks and looks for no log, so it needs no files beside the
    // database. The parameter is honoured only together with SQLITE_OPEN_URI.
    const std::string immutable = std::string(uri) + "?immutable=1";
    g_free(uri);
    return readOnly(immutable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, items, texts, wifi, timers, alarms);
}

bool StateStore::readOnly(const std::string& name, int flags, Items& items, Texts& texts, Wifi& wifi,
    Timers& timers, Alarms& alarms)
{
    // Read into copies: a failed attempt adds nothing.
    Items readItems;
    Texts readTexts;
    // Starts from the caller's pair, so a database without a wifi row leaves that pair as it was.
    Wifi readWifi = wifi;
    bool loaded = sqlite3_open_v2(name.c_str(), &_db, flags, nullptr) == SQLITE_OK
        && load(readItems, readTexts, readWifi);
    // A database of earlier versions has no timer tables, and none can be
    // made here: its values still serve.
    Timers readTimers;
    Alarms readAlarms;
    // Both maps must load before either replaces the caller's. A failure here does not fail the
    // whole read.
    if (loaded && loadTimers(readTimers, readAlarms)) {
        timers = std::move(readTimers);
        alarms = std::move(readAlarms);
    }
    // Done after failure too, so that _db is null again and isOpen() does not report this
    // temporary connection.
    close();
    if (!loaded)
        return false;
    for (auto& entry : readItems)
        items[entry.first] = std::move(entry.second);
    for (auto& entry : readTexts)
        texts[entry.first] = std::move(entry.second);
    wifi = std::move(readWifi);
    return true;
}

// Rows overwrite entries with the same id and leave other ids alone. Rows read before an error
// stay in the caller's maps, which is why readOnly() passes copies.
bool StateStore::load(Items& items, Texts& texts, Wifi& wifi)
{
    if (!_db)
        return false;
    struct Query {
        const char* sql;
        void (*take)(sqlite3_stmt*, Items&, Texts&, Wifi&);
    };
    const Query queries[] = {
        { "SELECT id, key, value FROM items",
            [](sqlite3_stmt* s, Items& i, Texts&, Wifi&) {
                i[sqlite3_column_int(s, 0)] = { column(s, 1), column(s, 2) };
            } },
        { "SELECT id, text FROM texts",
            [](sqlite3_stmt* s, Items&, Texts& t, Wifi&) { t[sqlite3_column_int(s, 0)] = column(s, 1); } },
        { "SELECT ssid, passphrase FROM wifi",
            [](sqlite3_stmt* s, Items&, Texts&, Wifi& w) {
                w = { column(s, 0), column(s, 1) };
            } },
    };
    for (const Query& query : queries) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, query.sql, -1, &statement, nullptr) != SQLITE_OK)
            return fail("read");
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            query.take(statement, items, texts, wifi);
        // Finalized before rc is judged, so the error path does not leak the statement. Only
        // SQLITE_DONE proves that the rows were read to the end.
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            return fail("read");
    }
    return true;
}

bool StateStore::loadTimers(Timers& timers, Alarms& alarms)
{
    if (!_db)
        return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, "SELECT app, timer, mode, ms, due FROM timers", -1, &statement, nullptr)
        != SQLITE_OK)
        return fail("read");
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        timers[{ sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1) }]
            = { sqlite3_column_int(statement, 2), sqlite3_column_int(statement, 3),
                  sqlite3_column_int64(statement, 4) };
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return fail("read");
    // An earlier version's table, read where it cannot gain the column, has no due time.
    bool withDue = true;
    if (sqlite3_prepare_v2(_db, "SELECT app, alarm, seconds, due FROM alarms", -1, &statement, nullptr)
        != SQLITE_OK) {
        // A failed prepare leaves a null statement, so there is nothing to finalize before the
        // second try. If the shorter query fails as well, the cause is not just the missing
        // column.
        withDue = false;
        if (sqlite3_prepare_v2(_db, "SELECT app, alarm, seconds FROM alarms", -1, &statement, nullptr)
            != SQLITE_OK)
            return fail("read");
    }
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        alarms[{ sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1) }]
            = { sqlite3_column_int(statement, 2), withDue ? sqlite3_column_int64(statement, 3) : 0 };
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE || fail("read");
}

bool StateStore::wasImported()
{
    if (!_db)
        return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, "SELECT 1 FROM marks WHERE name = 'imported'", -1, &statement, nullptr)
        != SQLITE_OK)
        return false;
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

bool StateStore::importAll(const Items& items, const Texts& texts, const Wifi& wifi)
{
    // IMMEDIATE takes the write lock at the start, so a conflict with another writer shows before
    // any row is written.
    if (!_db || !exec("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    for (const auto& entry : items) {
        sqlite3_bind_int(_setItem, 1, entry.first);
        bindText(_setItem, 2, entry.second.first);
        bindText(_setItem, 3, entry.second.second);
        ok = ok && run(_setItem);
    }
    for (const auto& entry : texts) {
        sqlite3_bind_int(_setText, 1, entry.first);
        bindText(_setText, 2, entry.second);
        ok = ok && run(_setText);
    }
    bindText(_setWifi, 1, wifi.first);
    bindText(_setWifi, 2, wifi.second);
    // The mark shares the transaction with the values, so wasImported() can be true only if all of
    // them were committed.
    ok = ok && run(_setWifi) && exec("INSERT OR REPLACE INTO marks (name) VALUES ('imported')");
    if (ok && exec("COMMIT"))
        return true;
    // Also reached when COMMIT fails, which can leave the transaction open. Calling sqlite3_exec()
    // directly keeps the cause in _error even if the rollback itself reports an error.
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool StateStore::setItem(int id, const std::string& key, const std::string& value)
{
    if (!_db)
        return fail("write");
    sqlite3_bind_int(_setItem, 1, id);
    bindText(_setItem, 2, key);
    bindText(_setItem, 3, value);
    return run(_setItem);
}

bool StateStore::setText(int id, const std::string& text)
{
    if (!_db)
        return fail("write");
    sqlite3_bind_int(_setText, 1, id);
    bindText(_setText, 2, text);
    return run(_setText);
}

bool StateStore::setWifi(const std::string& ssid, const std::string& passphrase)
{
    if (!_db)
        return fail("write");
    // The id is fixed at 0 in the statement, so each call replaces the one stored pair.
    bindText(_setWifi, 1, ssid);
    bindText(_setWifi, 2, passphrase);
    return run(_setWifi);
}

bool StateStore::setTimer(const Key& key, const Timer& timer)
{
    if (!_db)
        return fail("write");
    sqlite3_bind_int(_setTimer, 1, key.first);
    sqlite3_bind_int(_setTimer, 2, key.second);
    sqlite3_bind_int(_setTimer, 3, timer.mode);
    sqlite3_bind_int(_setTimer, 4, timer.milliseconds);
    // Wall-clock milliseconds exceed 32 bits, hence the 64-bit bind here and the 64-bit read in
    // loadTimers().
    sqlite3_bind_int64(_setTimer, 5, timer.due);
    return run(_setTimer);
}

// Removing a key that is not stored succeeds, as a DELETE that matches no row also ends with
// SQLITE_DONE.
bool StateStore::removeTimer(const Key& key)
{
    if (!_db)
        return fail("write");
    sqlite3_bind_int(_removeTimer, 1, key.first);
    sqlite3_bind_int(_removeTimer, 2, key.second);
    return run(_removeTimer);
}

bool StateStore::setAlarm(const Key& key, const Alarm& alarm)
{
    if (!_db)
        return fail("write");
    sqlite3_bind_int(_setAlarm, 1, key.first);
    sqlite3_bind_int(_setAlarm, 2, key.second);
    sqlite3_bind_int(_setAlarm, 3, alarm.seconds);
    sqlite3_bind_int64(_setAlarm, 4, alarm.due);
    return run(_setAlarm);
}

bool StateStore::removeAlarm(const Key& key)
{
    if (!_db)
        return fail("write");
    sqlite3_bind_int(_removeAlarm, 1, key.first);
    sqlite3_bind_int(_removeAlarm, 2, key.second);
    return run(_removeAlarm);
}

bool StateStore::replaceTimers(const Timers& timers, const Alarms& alarms)
{
    if (!_db || !exec("BEGIN IMMEDIATE"))
        return fail("write");
    // The setters below run inside this transaction, so a failure at any entry brings the deleted
    // rows back through the rollback. After the first failure the remaining entries are skipped.
    bool ok = exec("DELETE FROM timers") && exec("DELETE FROM alarms");
    for (const auto& entry : timers)
        ok = ok && setTimer(entry.first, entry.second);
    for (const auto& entry : alarms)
        ok = ok && setAlarm(entry.first, entry.second);
    if (ok && exec("COMMIT"))
        return true;
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// The marks table is left alone, so wasImported() keeps its answer after a clear.
bool StateStore::clear()
{
    if (!_db)
        return fail("write");
    // sqlite3_exec() stops at the first statement that fails, which can leave the transaction
    // open; hence the rollback below.
    if (exec("BEGIN IMMEDIATE; DELETE FROM items; DELETE FROM texts; DELETE FROM wifi; DELETE FROM timers; "
             "DELETE FROM alarms; COMMIT")) {
        // exec() does not set this flag as run() does, and without it sync() would pass over the
        // deletions.
        _unsynced = true;
        return true;
    }
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void StateStore::sync()
{
    if (!_db || !_unsynced)
        return;
    // A checkpoint writes the log to the disk before it copies it over.
    if (sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
        _unsynced = false;
}
