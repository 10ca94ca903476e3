/*
 * Drives the portal's account and token store directly, without the web server, and compares what
 * it answers with what the database file really holds. The store is a single instance that opens
 * its database on first use, so tests prepare files or the time scale before they first call it
 * and destroy the instance to simulate a restart. Results are numbers: 0 for success, -1 for an
 * empty argument or unknown token, -2 for a wrong user or password, -3 when the database refuses
 * the change. The accounts last across restarts in the file, and a password change also ends the
 * tokens already issued.
 */
#include "httpd/TokenDB.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace {

class TokenDBTest : public ::testing::Test {
protected:
    // The instance and the environment variable belong to the process, not to the fixture, so both
    // would carry over into the next test. The root member still exists at this point, so the
    // store is closed while its files are in place.
    void TearDown() override
    {
        TokenDB::destroyInstance();
        unsetenv("VESK_TIME_SCALE");
    }
    // Fetches the instance anew on each call. Keep no pointer across destroyInstance; the next
    // call here makes a fresh store that reads the files again.
    TokenDB* db() { return TokenDB::getInstance(); }

    // The rows of the account table, "user=hash" each.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        sqlite3* handle = nullptr;
        // A second, read-only connection shows what was written to disk rather than what the store
        // remembers. It can't create the file either, so a missing database gives an empty list.
        sqlite3_open_v2(root.path("/opt/vesk/db/httpd.db").c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(
            handle, "SELECT User, Pass FROM Auth ORDER BY rowid",
            [](void* list, int, char** values, char**) {
                // SQLite passes a NULL column as a null pointer, from which a std::string must not
                // be built.
                static_cast<std::vector<std::string>*>(list)->push_back(
                    std::string(values[0] ? values[0] : "") + "=" + (values[1] ? values[1] : ""));
                // Any other value would make sqlite3_exec stop after this row.
                return 0;
            },
            &out, nullptr);
        sqlite3_close(handle);
        return out;
    }

    TestRoot root;
};

} // namespace

TEST_F(TokenDBTest, FirstUseCreatesTheDatabaseWithTheDefaultAccount)
{
    std::string token;
    EXPECT_EQ(db()->login("admin", "admin", token), 0);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(db()->isTokenValid(token));

    std::vector<std::string> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix:
    // the default account is stored as a hash in the new format, never as the plain word.
    EXPECT_EQ(stored[0].rfind("admin=pbkdf2$100000$", 0), 0u) << stored[0];
    struct stat info { };
    ASSERT_EQ(::stat(root.path("/opt/vesk/db/httpd.db").c_str(), &info), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    struct Case {
        std::string user, password;
        int result;
    };
    // An empty user or password is told apart with -1; everything else is -2, so an unknown user
    // looks the same as a wrong password. Names are matched with case, and quotes are taken as
    // data, not as SQL.
    const Case refused[] = {
        { "admin", "wrong", -2 },
        { "admin", "", -1 },
        { "", "admin", -1 },
        { "Admin", "admin", -2 },
        { "admin' OR '1'='1", "admin", -2 },
        { "admin", "x' OR '1'='1", -2 },
        { "admin'--", "anything", -2 },
        { std::string(300, 'a'), "admin", -2 },
        { std::string("admin\0x", 7), "admin", -2 },
    };
    for (const Case& c : refused) {
        EXPECT_EQ(db()->login(c.user, c.password, token), c.result) << c.user << " / " << c.password;
        // On the first pass the variable still holds the token of the successful login, so this
        // shows that a refusal clears it.
        EXPECT_EQ(token, "");
    }
    EXPECT_EQ(rows(), stored);

    // Once the store is gone, nothing holds the database open.
    TokenDB::destroyInstance();
    std::string database = root.path("/opt/vesk/db/httpd.db");
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Each entry links to an open file. The overload with an error code is needed because an
        // entry may be gone before it is read; it then gives an empty path instead of an
        // exception.
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), error).string(), database);
    }
}

// A first start cut short leaves the file without the table or without the
// default account; the next start completes it.
TEST_F(TokenDBTest, AnUnfinishedDatabaseIsCompletedAtStart)
{
    const std::string database = root.path("/opt/vesk/db/httpd.db");
    // The two stages of a start that was cut short: an empty statement leaves a file without the
    // table, the second leaves the table without an account.
    for (const char* made : { "", "CREATE TABLE Auth(User CHAR(63), Pass CHAR(63));" }) {
        // The store of the previous round must let go of the file before the directory is removed,
        // and the login below then goes through a new start.
        TokenDB::destroyInstance();
        std::filesystem::remove_all(root.path("/opt/vesk/db"));
        std::filesystem::create_directories(root.path("/opt/vesk/db"));
        root.writeFile("/opt/vesk/db/httpd.db", "");
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, made, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);

        std::string token;
        EXPECT_EQ(db()->login("admin", "admin", token), 0) << made;
        std::vector<std::string> stored = rows();
        ASSERT_EQ(stored.size(), 1u) << made;
        EXPECT_EQ(stored[0].rfind("admin=pbkdf2$", 0), 0u) << stored[0];
    }
    // A complete database is left as it is.
    const std::vector<std::string> before = rows();
    TokenDB::destroyInstance();
    std::string token;
    EXPECT_EQ(db()->login("admin", "admin", token), 0);
    EXPECT_EQ(rows(), before);
}

TEST_F(TokenDBTest, TheDefaultPasswordIsASetting)
{
    // The setting is written before the first call of db(), since the default account is created
    // with it at that moment. Afterwards "admin" is just a wrong password.
    root.writeFile("/opt/vesk/config/veskHttpd.ini", "[PORTAL]\nDEFAULT_PASSWORD=hubby\n");
    std::string token;
    EXPECT_EQ(db()->login("admin", "admin", token), -2);
    EXPECT_EQ(db()->login("admin", "hubby", token), 0);
}

TEST_F(TokenDBTest, TokensLiveUntilLogoutOrAPasswordChange)
{
    std::string first, second;
    ASSERT_EQ(db()->login("admin", "admin", first), 0);
    // A login in a later second gets a token of its own.
    ASSERT_TRUE(waitUntil([&] { return db()->login("admin", "admin", second) == 0 && second != first; },
        std::chrono::seconds(60)));
    // A second login doesn't end the first session: both tokens are valid until the first is
    // logged out, and logging it out leaves the second alone.
    EXPECT_TRUE(db()->isTokenValid(first));
    EXPECT_EQ(db()->logout(first), 0);
    EXPECT_EQ(db()->logout(first), -1);
    EXPECT_FALSE(db()->isTokenValid(first));
    EXPECT_TRUE(db()->isTokenValid(second));
    EXPECT_FALSE(db()->isTokenValid(""));
    // The first 31 of 32 characters are not enough; a token has to match in full.
    EXPECT_FALSE(db()->isTokenValid(second.substr(0, 31)));

    struct Case {
        std::string user, oldPassword, newPassword;
        int result;
    };
    const Case cases[] = {
        { "admin", "wrong", "next", -2 },
        { "admin", "admin", "", -1 },
        { "", "admin", "next", -1 },
        { "nobody", "admin", "next", -2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(db()->changePassword(c.user, c.oldPassword, c.newPassword), c.result) << c.user;
    // None of the refused changes may end a session. The successful one below does, so the same
    // token turns invalid there.
    EXPECT_TRUE(db()->isTokenValid(second));

    EXPECT_EQ(db()->changePassword("admin", "admin", "next"), 0);
    EXPECT_FALSE(db()->isTokenValid(second));
    std::string token;
    EXPECT_EQ(db()->login("admin", "admin", token), -2);
    EXPECT_EQ(db()->login("admin", "next", token), 0);
    EXPECT_TRUE(db()->isTokenValid(token));

    // The reset of the default account also ends its tokens.
    EXPECT_EQ(db()->portalUserUpdate("admin", TokenDB::defaultPassword()), 0);
    EXPECT_FALSE(db()->isTokenValid(token));
    EXPECT_EQ(db()->login("admin", "admin", token), 0);
    EXPECT_TRUE(db()->isTokenValid(token));
    // This update needs no old password, but it follows the same codes: -2 for an unknown user and
    // -1 for an empty new password.
    EXPECT_EQ(db()->portalUserUpdate("nobody", "x"), -2);
    EXPECT_EQ(db()->portalUserUpdate("admin", ""), -1);
}

TEST_F(TokenDBTest, RepeatedLoginsAddAtMostOneTokenPerSecond)
{
    using Clock = std::chrono::steady_clock;
    auto second
        = [] { return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()); };
    const auto first = second();
    std::set<std::string> tokens;
    for (int i = 0; i < 30; ++i) {
        std::string token;
        ASSERT_EQ(db()->login("admin", "admin", token), 0);
        tokens.insert(token);
    }
    // The added one counts the second in which the loop began. From 100.9 to 102.1 the whole
    // seconds are 100, 101 and 102, so three tokens are allowed, which is 102 - 100 + 1.
    const auto seconds = (second() - first).count() + 1;
    EXPECT_LE(static_cast<long>(tokens.size()), seconds);
    for (const std::string& token : tokens)
        EXPECT_TRUE(db()->isTokenValid(token));

    // A token logged out is not handed out again, even within its second.
    std::string token = *tokens.rbegin();
    for (const std::string& issued : tokens)
        ASSERT_EQ(db()->logout(issued), 0);
    // Within one second a login normally repeats the token already issued. After the logouts that
    // would bring an ended session back to life, so a new token has to be made even then.
    ASSERT_EQ(db()->login("admin", "admin", token), 0);
    EXPECT_EQ(tokens.count(token), 0u);
    EXPECT_TRUE(db()->isTokenValid(token));
}

TEST_F(TokenDBTest, AccountsOfTheOldHashLogInOnceWithItAndAreRehashed)
{
    // An account table as the earlier firmware left it.
    root.writeFile("/opt/vesk/db/.keep", "");
    sqlite3* handle = nullptr;
    // SQLite creates a missing file but not its directory, which is why a file was written to the
    // directory first.
    ASSERT_EQ(sqlite3_open(root.path("/opt/vesk/db/httpd.db").c_str(), &handle), SQLITE_OK);
    std::string insert
        = "CREATE TABLE Auth(User CHAR(63), Pass CHAR(63)); INSERT INTO Auth VALUES ('admin', '"
        + TokenDB::legacyHash("secret") + "');";
    ASSERT_EQ(sqlite3_exec(handle, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    // The old hash is at most eight hex digits without a prefix, which sets it apart from the
    // pbkdf2$ form and lets it stand between quotes in the SQL above.
    EXPECT_EQ(TokenDB::legacyHash("secret").find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_LE(TokenDB::legacyHash("secret").size(), 8u);

    std::string token;
    EXPECT_EQ(db()->login("admin", "wrong", token), -2);
    // A wrong password must not touch the stored hash. The new one can be computed only from the
    // plain password, which is known to be right only at a successful login.
    EXPECT_EQ(rows(), std::vector<std::string> { "admin=" + TokenDB::legacyHash("secret") });
    EXPECT_EQ(db()->login("admin", "secret", token), 0);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].rfind("admin=pbkdf2$", 0), 0u);
    // The first login used the old hash, this one the new; it proves that the replaced hash fits
    // the same password.
    EXPECT_EQ(db()->login("admin", "secret", token), 0);
}

TEST_F(TokenDBTest, TokensExpireAfterTheirLifeAndTheExpiryPassEndsAtOnceOnShutdown)
{
    // One day becomes about 86 ms.
    setenv("VESK_TIME_SCALE", "0.000001", 1);
    std::string token;
    db(); // the account database is made first
    // Taken before the login, so the measured time can't be shorter than the token's life. The
    // bound of 80 ms lies just under the 86.4 ms that 86400 seconds give at this scale.
    auto issued = std::chrono::steady_clock::now();
    ASSERT_EQ(db()->login("admin", "admin", token), 0);
    EXPECT_TRUE(waitUntil([&] { return !db()->isTokenValid(token); }, std::chrono::seconds(10)));
    EXPECT_GE(std::chrono::steady_clock::now() - issued, std::chrono::milliseconds(80));
    db()->removeExpiredTokens();
    EXPECT_EQ(db()->logout(token), -1);
    TokenDB::destroyInstance();

    // At the normal scale the pass sleeps a minute; a shutdown does not wait for it.
    unsetenv("VESK_TIME_SCALE");
    ASSERT_EQ(db()->login("admin", "admin", token), 0);
    auto stopping = std::chrono::steady_clock::now();
    TokenDB::destroyInstance();
    // Twenty seconds leaves room for a slow machine and is still well below the minute that a
    // shutdown would take if it waited for the sleeping pass.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(20));
}

TEST_F(TokenDBTest, AnSqlErrorFailsOnlyThatRequest)
{
    std::string token;
    ASSERT_EQ(db()->login("admin", "admin", token), 0);
    // Another connection holds the write lock: the change fails.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(root.path("/opt/vesk/db/httpd.db").c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, though nothing is written, so the store's own update
    // can't get it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(db()->changePassword("admin", "admin", "next"), -3);
    // The password has not changed, so the session must survive; tokens may be ended only once the
    // new hash is stored.
    EXPECT_TRUE(db()->isTokenValid(token));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Logins and changes work again without a restart.
    EXPECT_EQ(db()->login("admin", "admin", token), 0);
    EXPECT_EQ(db()->changePassword("admin", "admin", "next"), 0);
    EXPECT_EQ(db()->login("admin", "next", token), 0);
}
