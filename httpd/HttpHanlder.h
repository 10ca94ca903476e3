#ifndef VESK_HTTPD_HTTPHANLDER_H
#define VESK_HTTPD_HTTPHANLDER_H

#include <map>
#include <string>

class DbusManagerClient;
class LoginLockout;

// The dispatcher of the REST API: one per request. Decides whether the path
// needs an access token, checks it while the login page is on, raises
// signal 4 for the token paths, runs the path's handler and returns the
// HTTP status: 200 once the path matched, 401 for a refused token, 404 for
// a path that is not in the table.
class HttpHanlder {
public:
    explicit HttpHanlder(DbusManagerClient* client);

    int processRequest(const std::string& path, const std::string& method, const std::string& authorization,
        const std::string& body, std::string& reply);

    static bool isTokenRequired(const std::string& path);
    int processRequestWithoutToken(const std::string& path, const std::string& method,
        const std::string& authorization, const std::string& body, std::string& reply);
    int processRequestWithToken(const std::string& path, const std::string& method,
        const std::string& authorization, const std::string& body, std::string& reply);

    // The "access-token" pair of the Authorization value, checked against
    // the issued tokens.
    bool checkAccessToken(const std::string& authorization);

    // name=value pairs separated by ";" (a later name replaces an earlier
    // one; values keep their blanks): 0, -1 for an empty text, -2 when no
    // pair is found.
    static int parseCookies(const std::string& text, std::map<std::string, std::string>& out);

    // The process-wide login lock-out (60 s, scaled by VESK_TIME_SCALE).
    static LoginLockout& loginLockout();

private:
    DbusManagerClient* _client;
    bool _loginPageEnabled = false;
};

#endif
