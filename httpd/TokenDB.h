#ifndef VESK_HTTPD_TOKENDB_H
#define VESK_HTTPD_TOKENDB_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

// The portal's accounts and session tokens: the account database
// "/opt/vesk/db/httpd.db" (user names with salted PBKDF2 password hashes),
// and the tokens issued on login, kept in memory with their expiry. A
// process singleton; every operation runs under one lock.
class TokenDB {
public:
    static TokenDB* getInstance();
    static void destroyInstance();

    // 0 with a new token; -1 for an empty user or password; -2 when the pair
    // matches no account (or the database cannot answer).
    int login(const std::string& user, const std::string& password, std::string& token);
    // 0 when the token was found and removed, else -1.
    int logout(const std::string& token);
    // True for an issued token that has not expired yet.
    bool isTokenValid(const std::string& token);
    // 0; -1 for an empty user or new password; -2 for an unknown user or a
    // wrong old password; -3 when the update failed. A change ends the
    // account's tokens.
    int changePassword(
        const std::string& user, const std::string& oldPassword, const std::string& newPassword);
    // Sets a password without the old one: 0, -1, -2 or -3 as above; ends
    // the account's tokens.
    int portalUserUpdate(const std::string& user, const std::string& password);
    // 0; -1 when either is empty; -2 when the user exists; -3 on failure.
    int addUser(const std::string& user, const std::string& password);

    // The default account's password: "DEFAULT_PASSWORD" in section
    // "PORTAL" of "/opt/vesk/config/veskHttpd.ini", else "admin".
    static std::string defaultPassword();

    // Password hashes: "pbkdf2$<iterations>$<salt hex>$<hash hex>".
    static std::string hashPassword(const std::string& password);
    static bool verifyPassword(const std::string& password, const std::string& stored);
    // The hash of accounts stored before the salted hash: 32-bit MurmurHash2
    // of the password and a fixed salt, lower-case hexadecimal.
    static std::string legacyHash(const std::string& password);
    static bool isLegacyHash(const std::string& stored);

    // Removes the expired tokens (the expiry thread does it every minute).
    void removeExpiredTokens();

private:
    struct Token {
        std::string text;
        std::chrono::steady_clock::time_point expiry;
    };

    TokenDB();
    ~TokenDB();
    // Opens the account database, making it or the parts of it that are
    // missing; no handle when that fails.
    void openDatabase();
    // 0 once the table and the default account exist.
    int ensureDefaultAccount();
    // The stored hash of the user; false when there is none or the query failed.
    bool storedHash(const std::string& user, std::string& hash);
    bool updateHash(const std::string& user, const std::string& hash);
    void endTokensOf(const std::string& user);
    void checkTokenExpire();

    static std::mutex _lock;
    static TokenDB* _pInstance;

    sqlite3* _db = nullptr;
    std::map<std::string, std::vector<Token>> _portalAuthTokens; // user -> tokens
    std::chrono::milliseconds _tokenLifetime;
    bool _running = false;
    std::mutex _expiryMutex;
    std::condition_variable _expiryWake;
    std::thread _tokenExpireChecker;
};

#endif
