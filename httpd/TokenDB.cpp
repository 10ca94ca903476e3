/*
 * Keeps the portal's accounts in an SQLite table and the issued login tokens in memory. login()
 * checks a password against the stored hash and issues a random token, which isTokenValid() then
 * looks up by its digest until it expires, is logged out or the password changes. One static
 * mutex, _lock, guards the instance pointer, the token maps and the account calls made after
 * construction. A background thread removes expired tokens and sleeps on a mutex of its own, so
 * that destroyInstance() can wake and join it.
 */
#include "httpd/TokenDB.h"

#include "common/FileUtils.h"
#include "common/INIParser.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

const char kDatabasePath[] = "/opt/vesk/db/httpd.db";
const char kConfigPath[] = "/opt/vesk/config/veskHttpd.ini";
const char kDefaultUser[] = "admin";
const char kDefaultPassword[] = "admin";
const char kHashPrefix[] = "pbkdf2$";
const int kHashIterations = 100000;
const long kTokenLifetimeMillis = 86400L * 1000;
const long kExpiryPassMillis = 60000;
// Salt of the hashes stored before the salted slow hash; old accounts still
// hold them until their next login.
const char kLegacySalt[] = "Vk7pQ2mZ9xL4rT8nB3wY";

std::string toHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

bool fromHex(const std::string& text, std::string& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        // sscanf alone would also take a blank or a sign, as in "+f", so both characters are
        // tested as hex digits too.
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1
            || !std::isxdigit(static_cast<unsigned char>(text[i]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out += static_cast<char>(value);
    }
    return true;
}

// The time taken does not show where the first difference lies. The sizes are compared first
// because CRYPTO_memcmp reads the same count from both sides.
bool equalConstantTime(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Used only for legacy hashes. The result has to stay the same bit for bit, or accounts that still
// hold such a hash could no longer log in.
uint32_t murmurHash2(const std::string& text, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    size_t len = text.size();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t h = seed ^ static_cast<uint32_t>(len);
    while (len >= 4) {
        uint32_t k = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        len -= 4;
    }
    // Mixes in the 1 to 3 bytes left after the 4-byte steps. For 7 bytes one step runs and case 3
    // falls through all three; for 8 bytes nothing is left and no case applies.
    switch (len) {
    case 3:
        h ^= data[2] << 16;
        [[fallthrough]];
    case 2:
        h ^= data[1] << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// Returns 64 hex digits for the 32 derived bytes, or an empty text on failure, which callers must
// not take for a hash.
std::string pbkdf2(const std::string& password, const std::string& salt, int iterations)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
            reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
            EVP_sha256(), sizeof(out), out)
        != 1)
        return "";
    return toHex(out, sizeof(out));
}

// One statement with text parameters bound in order.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, std::initializer_list<std::string> params)
    {
        // A null database or a failed prepare leaves _stmt null, and step() then returns
        // SQLITE_ERROR, so callers need to test only the result of step().
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK) {
            if (db != nullptr)
                VESK_LOG_ERROR("%s\n", sqlite3_errmsg(db));
            _stmt = nullptr;
            return;
        }
        int index = 1;
        // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy each text, which is
        // needed because the list may be gone before step() runs.
        for (const std::string& param : params)
            sqlite3_bind_text(_stmt, index++, param.data(), static_cast<int>(param.size()), SQLITE_TRANSIENT);
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (_stmt == nullptr)
            return SQLITE_ERROR;
        int rc = sqlite3_step(_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            VESK_LOG_ERROR("%s\n", sqlite3_errmsg(sqlite3_db_handle(_stmt)));
        return rc;
    }
    // Valid only after step() returned SQLITE_ROW. Columns count from 0, and an SQL NULL reads as
    // an empty text.
    std::string column(int index)
    {
        const unsigned char* text = sqlite3_column_text(_stmt, index);
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
    }

private:
    sqlite3_stmt* _stmt = nullptr;
};

} // namespace

std::mutex TokenDB::_lock;
TokenDB* TokenDB::_pInstance = nullptr;

// The constructor runs with _lock held, so the expiry thread it starts waits in
// removeExpiredTokens() until the instance is published.
TokenDB* TokenDB::getInstance()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (_pInstance == nullptr)
        _pInstance = new TokenDB();
    return _pInstance;
}

void TokenDB::destroyInstance()
{
    TokenDB* instance = nullptr;
    {
        // _lock is held only to read the pointer. Keeping it over the join below would deadlock,
        // as the expiry thread takes it in removeExpiredTokens().
        std::lock_guard<std::mutex> guard(_lock);
        instance = _pInstance;
    }
    if (instance == nullptr)
        return;
    {
        // Cleared under the mutex of the wait, so the thread cannot miss the wake-up between
        // testing _running and going to sleep.
        std::lock_guard<std::mutex> guard(instance->_expiryMutex);
        instance->_running = false;
    }
    instance->_expiryWake.notify_all();
    if (instance->_tokenExpireChecker.joinable())
        instance->_tokenExpireChecker.join();
    std::lock_guard<std::mutex> guard(_lock);
    delete _pInstance;
    _pInstance = nullptr;
}

TokenDB::TokenDB()
    : _tokenLifetime(VeskEnvironment::scaledMillis(kTokenLifetimeMillis))
{
    openDatabase();
    _running = true;
    _tokenExpireChecker = std::thread(&TokenDB::checkTokenExpire, this);
}

TokenDB::~TokenDB()
{
    sqlite3_close(_db);
    _db = nullptr;
}

// Falls back to the built-in default when the file cannot be parsed, the key is absent or its
// value is empty.
std::string TokenDB::defaultPassword()
{
    INIParser config(VeskEnvironment::path(kConfigPath));
    if (config.ParseError() != 0)
        return kDefaultPassword;
    std::string password = config.Get("PORTAL", "DEFAULT_PASSWORD", kDefaultPassword);
    return password.empty() ? kDefaultPassword : password;
}

// On any failure _db ends as null. The object stays usable, but every Statement then fails, so
// login() returns -2 and addUser() -3.
void TokenDB::openDatabase()
{
    std::string path = VeskEnvironment::path(kDatabasePath);
    // Asked before the open, which creates the file; afterwards a new database could not be told
    // from an old one.
    const bool existed = FileUtils::exists(path.c_str());
    std::string folder = path.substr(0, path.rfind('/'));
    if (!existed && !folder.empty())
        FileUtils::createDirectories(folder.c_str());
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        if (existed) {
            VESK_LOG_ERROR("Cannot open database %s\n", path.c_str());
        } else {
            std::puts("Cant create db");
            VESK_LOG_ERROR("Failed to create db.\n");
        }
        // SQLite usually hands out a handle even when the open fails, and it has to be closed as
        // well.
        sqlite3_close(_db);
        _db = nullptr;
        return;
    }
    // It holds password hashes.
    ::chmod(path.c_str(), 0600);
    // Waits up to 2 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(_db, 2000);
    if (ensureDefaultAccount() != 0) {
        sqlite3_close(_db);
        _db = nullptr;
    }
}

// IMMEDIATE takes the write lock at once, so two processes starting together cannot both find the
// account missing and insert it twice. Each Statement is a temporary, finalized before the COMMIT.
int TokenDB::ensureDefaultAccount()
{
    // The table and the default account are made in one transaction, and
    // made again when an earlier start ended between the two.
    if (sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        VESK_LOG_ERROR("%s\n", sqlite3_errmsg(_db));
        return -1;
    }
    // SQLite does not enforce the 63 characters; a salted hash of 111 is stored whole.
    int rc = Statement(_db, "CREATE TABLE IF NOT EXISTS Auth(User CHAR(63), Pass CHAR(63));", {}).step();
    if (rc != SQLITE_DONE) {
        std::puts("Cant create table");
    } else if ((rc = Statement(_db, "SELECT User FROM Auth WHERE User=?", { kDefaultUser }).step())
        == SQLITE_DONE) {
        rc = Statement(_db, "INSERT INTO Auth (User, Pass) VALUES (?, ?)",
            { kDefaultUser, hashPassword(defaultPassword()) })
                 .step();
        if (rc != SQLITE_DONE)
            std::puts("Cant create default user admin");
    }
    // SQLITE_ROW means that the account was already there, SQLITE_DONE that it was just inserted;
    // both are committed.
    if ((rc == SQLITE_DONE || rc == SQLITE_ROW)
        && sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return 0;
    VESK_LOG_ERROR("%s\n", sqlite3_errmsg(_db));
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
}

// Yields "pbkdf2$100000$", 32 hex digits of salt, "$" and 64 hex digits of hash. A new salt on
// each call gives equal passwords different texts. It is empty when no random bytes or no hash
// could be made.
std::string TokenDB::hashPassword(const std::string& password)
{
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof(salt)) != 1)
        return "";
    std::string hash
        = pbkdf2(password, std::string(reinterpret_cast<char*>(salt), sizeof(salt)), kHashIterations);
    if (hash.empty())
        return "";
    return kHashPrefix + std::to_string(kHashIterations) + "$" + toHex(salt, sizeof(salt)) + "$" + hash;
}

bool TokenDB::isLegacyHash(const std::string& stored)
{
    // A text shorter than the prefix, the empty one included, also counts as legacy.
    return stored.compare(0, std::strlen(kHashPrefix), kHashPrefix) != 0;
}

std::string TokenDB::legacyHash(const std::string& password)
{
    char text[16];
    // Printed without leading zeros, as the stored hashes are; padding to 8 digits would make
    // those that are shorter stop matching.
    std::snprintf(text, sizeof(text), "%x", murmurHash2(password + kLegacySalt, 0xC70F6907u));
    return text;
}

bool TokenDB::verifyPassword(const std::string& password, const std::string& stored)
{
    if (isLegacyHash(stored))
        return !stored.empty() && equalConstantTime(legacyHash(password), stored);
    // pbkdf2$<iterations>$<salt>$<hash>
    size_t first = stored.find('$');
    // With a 16-byte salt and 100000 iterations the separators lie at 6, 13 and 46, so the count
    // is the 6 characters from 7 and the hash starts at 47.
    size_t second = stored.find('$', first + 1);
    size_t third = second == std::string::npos ? std::string::npos : stored.find('$', second + 1);
    if (third == std::string::npos)
        return false;
    std::string iterationsText = stored.substr(first + 1, second - first - 1);
    std::string salt;
    // At most 7 digits keeps std::stoi within int and bounds the work at 9999999 iterations.
    if (iterationsText.empty() || iterationsText.size() > 7
        || iterationsText.find_first_not_of("0123456789") != std::string::npos
        || !fromHex(stored.substr(second + 1, third - second - 1), salt))
        return false;
    int iterations = std::stoi(iterationsText);
    if (iterations <= 0)
        return false;
    // The count comes from the stored text, so hashes made with another kHashIterations still
    // verify.
    std::string hash = pbkdf2(password, salt, iterations);
    return !hash.empty() && equalConstantTime(hash, stored.substr(third + 1));
}

// Callers hold _lock. False means an unknown user or a failed query alike.
bool TokenDB::storedHash(const std::string& user, std::string& hash)
{
    Statement select(_db, "SELECT Pass FROM Auth WHERE User = ?", { user });
    if (select.step() != SQLITE_ROW)
        return false;
    hash = select.column(0);
    return true;
}

bool TokenDB::updateHash(const std::string& user, const std::string& hash)
{
    if (hash.empty())
        return false;
    Statement update(_db, "UPDATE Auth SET Pass = ? WHERE User = ?", { hash, user });
    // An UPDATE that matches no row also ends with SQLITE_DONE, so callers first make sure through
    // storedHash() that the user exists.
    return update.step() == SQLITE_DONE;
}

size_t TokenDB::DigestHash::operator()(const Digest& digest) const
{
    size_t value = 0;
    // The digest is already evenly spread, so its first bytes serve as the hash; Digest must hold
    // at least sizeof(size_t) bytes.
    std::memcpy(&value, digest.data(), sizeof(value));
    return value;
}

// Cuts the token's SHA-256 to the size of Digest. The token map is keyed by this, not by the token
// text.
bool TokenDB::digestOf(const std::string& token, Digest& digest)
{
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(token.data(), token.size(), full, &length, EVP_sha256(), nullptr) != 1
        || length < digest.size())
        return false;
    std::memcpy(digest.data(), full, digest.size());
    return true;
}

// The caller holds _lock. erase() returns the next element, which keeps the loop valid while it
// removes.
void TokenDB::endTokensOf(const std::string& user)
{
    for (auto it = _portalAuthTokens.begin(); it != _portalAuthTokens.end();)
        it = it->second.user == user ? _portalAuthTokens.erase(it) : std::next(it);
    _latestTokens.erase(user);
}

// Returns 0 with the token, -1 for an empty user or password, and -2 for a refused login or a
// failure to make a token.
int TokenDB::login(const std::string& user, const std::string& password, std::string& token)
{
    token.clear();
    if (user.empty() || password.empty())
        return -1;
    std::lock_guard<std::mutex> guard(_lock);
    std::string stored;
    if (!storedHash(user, stored) || !verifyPassword(password, stored)) {
        VESK_LOG_ERROR("Invalid user or pass %s\n", LogText::escape(user).c_str());
        return -2;
    }
    // The plain password is known here and has just been verified, so a legacy hash can be
    // replaced by a salted one. If storing fails, the login still succeeds and the next one tries
    // again.
    if (isLegacyHash(stored) && !updateHash(user, hashPassword(password)))
        VESK_LOG_ERROR("Could not store the new password hash of %s\n", LogText::escape(user).c_str());
    const auto now = std::chrono::steady_clock::now();
    const auto second = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    Digest digest {};
    // Logins of one user within the same clock second share a token: at 12.1 s and 12.9 s both get
    // the same, at 13.0 s a new one. The look-up in the token map keeps a token that was logged
    // out in that second from being handed out again.
    auto latest = _latestTokens.find(user);
    if (latest != _latestTokens.end() && latest->second.issued == second
        && digestOf(latest->second.text, digest) && _portalAuthTokens.count(digest) != 0) {
        token = latest->second.text;
        return 0;
    }
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return -2;
    std::string issued = toHex(bytes, sizeof(bytes));
    if (!digestOf(issued, digest))
        return -2;
    // Adds to the user's earlier tokens, which stay valid until their own expiry, so several
    // sessions can run side by side.
    _portalAuthTokens[digest] = { user, now + _tokenLifetime };
    _latestTokens[user] = { issued, second };
    token = issued;
    return 0;
}

// Ends this one token only; the user's other sessions go on. An unknown token gives -1.
int TokenDB::logout(const std::string& token)
{
    Digest digest {};
    if (!digestOf(token, digest))
        return -1;
    std::lock_guard<std::mutex> guard(_lock);
    return _portalAuthTokens.erase(digest) != 0 ? 0 : -1;
}

bool TokenDB::isTokenValid(const std::string& token)
{
    Digest digest {};
    if (!digestOf(token, digest))
        return false;
    std::lock_guard<std::mutex> guard(_lock);
    auto found = _portalAuthTokens.find(digest);
    // Expiry is tested here as well, because the background pass can leave an expired token in the
    // map for a while. Use does not extend the lifetime.
    return found != _portalAuthTokens.end() && std::chrono::steady_clock::now() < found->second.expiry;
}

// Returns -1 for an empty user or new password, -2 when the user or old password does not match,
// and -3 when the new hash could not be stored.
int TokenDB::changePassword(
    const std::string& user, const std::string& oldPassword, const std::string& newPassword)
{
    if (user.empty() || newPassword.empty())
        return -1;
    std::lock_guard<std::mutex> guard(_lock);
    std::string stored;
    if (!storedHash(user, stored) || !verifyPassword(oldPassword, stored))
        return -2;
    if (!updateHash(user, hashPassword(newPassword)))
        return -3;
    // Reached only once the new hash is stored; it ends all sessions of the user, including the
    // one that asked for the change.
    endTokensOf(user);
    return 0;
}

// Sets the password without asking for the old one; -2 here means that the user was not found.
int TokenDB::portalUserUpdate(const std::string& user, const std::string& password)
{
    VESK_LOG_INFO("portalUserUpdate forced\n");
    if (user.empty() || password.empty())
        return -1;
    std::lock_guard<std::mutex> guard(_lock);
    std::string stored;
    if (!storedHash(user, stored))
        return -2;
    if (!updateHash(user, hashPassword(password)))
        return -3;
    endTokensOf(user);
    return 0;
}

int TokenDB::addUser(const std::string& user, const std::string& password)
{
    if (user.empty() || password.empty())
        return -1;
    // Held from the check to the insert: the table has no unique key on User, so two parallel
    // calls could otherwise add the same name twice.
    std::lock_guard<std::mutex> guard(_lock);
    std::string stored;
    if (storedHash(user, stored))
        return -2;
    std::string hash = hashPassword(password);
    if (hash.empty())
        return -3;
    Statement insert(_db, "INSERT INTO Auth (User, Pass) VALUES (?, ?)", { user, hash });
    return insert.step() == SQLITE_DONE ? 0 : -3;
}

void TokenDB::removeExpiredTokens()
{
    std::lock_guard<std::mutex> guard(_lock);
    auto now = std::chrono::steady_clock::now();
    // Uses the same boundary as isTokenValid(): a token whose expiry equals now is already invalid
    // and is removed.
    for (auto it = _portalAuthTokens.begin(); it != _portalAuthTokens.end();)
        it = it->second.expiry <= now ? _portalAuthTokens.erase(it) : std::next(it);
}

void TokenDB::checkTokenExpire()
{
    std::unique_lock<std::mutex> lock(_expiryMutex);
    while (_running) {
        // Released for the pass, so the thread never holds _expiryMutex and _lock together and a
        // stop request need not wait for the pass.
        lock.unlock();
        removeExpiredTokens();
        lock.lock();
        // The floor of 10 ms keeps a small time scale from turning this loop into a busy one.
        long pause = std::max(VeskEnvironment::scaledMillis(kExpiryPassMillis), 10L);
        // The condition is tested before sleeping, so a stop set during the pass ends the loop at
        // once.
        _expiryWake.wait_for(lock, std::chrono::milliseconds(pause), [this] { return !_running; });
    }
}
