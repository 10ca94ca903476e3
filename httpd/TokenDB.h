#ifndef VESK_HTTPD_TOKENDB_H
#define VESK_HTTPD_TOKENDB_H

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct sqlite3;

// The portal's accounts and session tokens: the account database
// "/opt/vesk/db/httpd.db" (user names with salted PBKDF2 password hashes),
// and the tokens issued on login, kept in memory with their expiry. A
// process singleton; every operation runs under one lock.
class TokenDB {
public:
    static TokenDB* getInstance();
    static void destroyInstance();

    // 0 with a new token (the user's latest one again when it was issued in
    // the same second); -1 for an empty user or password; -2 when the pair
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
    // Tokens are kept by the SHA-256 digest of their text (its first 16
    // bytes): a check is one lookup, and the comparison it makes reveals
    // nothing of a stored token's text.
    using Digest = std::array<unsigned char, 16>;
    struct DigestHash {
        size_t operator()(const Digest& digest) const;
    };
    struct Issued {
        std::string user;
        std::chrono::steady_clock::time_point expiry;
    };
    // A user's latest token and the second it was issued in: a login in
    // the same second gets it again, so each account holds at most one
    // token per second of its tokens' lifetime.
    struct LatestToken {
        std::string text;
        std::chrono::seconds issued;
    };
    // False when no digest could be made: the token then counts as unknown.
    static bool digestOf(const std::string& token, Digest& digest);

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
    std::unordered_map<Digest, Issued, DigestHash> _portalAuthTokens;
    std::map<std::string, LatestToken> _latestTokens; // user -> latest token
    std::chrono::milliseconds _tokenLifetime;
    bool _running = false;
    std::mutex _expiryMutex;
    std::condition_variable _expiryWake;
    std::thread _tokenExpireChecker;
};

#endif
