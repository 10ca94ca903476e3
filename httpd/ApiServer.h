#ifndef VESK_HTTPD_APISERVER_H
#define VESK_HTTPD_APISERVER_H

#include <atomic>
#include <memory>
#include <set>
#include <string>

class ApiThread;
class DbusManagerClient;
struct mg_context;
struct mg_connection;

// The HTTP server of veskHttpd on CivetWeb: HTTPS and plain HTTP listeners
// (VESK_HTTPS_PORT and VESK_HTTP_PORT, default 443 and 80), the static
// portal from "/opt/vesk/www", the redirect of plain HTTP to HTTPS while the
// portal's HTTPS switch (item 102) is on and the HTTPS listener is up, and
// the REST API under "/api/v1", whose requests run one at a time through the
// dispatcher.
class ApiServer {
public:
    // One request as the routing sees it.
    struct Request {
        std::string method;
        std::string path; // without the query string
        std::string host; // "Host" header, empty when absent
        std::string userAgent;
        std::string authorization;
        std::string body;
        bool hasHost = false;
        bool secure = false;
    };
    // What to answer: a complete raw reply, or a file of the web root
    // served with its content type, Etag and conditional replies.
    struct Reply {
        enum Kind { Raw, File } kind = Raw;
        std::string raw;
        std::string file;
        std::string extraHeaders;
    };

    explicit ApiServer(DbusManagerClient* client);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds the listeners and starts serving. A port that cannot be bound
    // ends the process with status 1; a missing or unusable certificate or
    // key leaves only the HTTPS listener off, and plain HTTP is then served
    // whatever the HTTPS switch says.
    int start();
    // Closes the listeners and every connection; returns when no request
    // runs any more.
    void stopPolling();
    bool isRunning() const { return _running; }
    bool isHttpsServing() const { return _httpsServing; }

    // Reads item 102 (the portal's HTTPS switch) again.
    void reloadPortalHttpsEnabled();
    // Reads the web root's regular files into the set of servable paths.
    void loadWebRoot();
    int scanWebRoot(const std::string& directory);

    Reply route(const Request& request);
    Reply handleApiRequest(const Request& request);
    Reply serveStaticFile(const Request& request);
    static std::string sendResponse(const std::string& reply);

    // Largest request body that is read; a larger one is refused.
    static const long long kMaxBodySize = 1024 * 1024;

private:
    static int beginRequest(mg_connection* connection);
    static int initTls(void* sslContext, void* userData);
    bool certificateUsable(std::string& why) const;

    DbusManagerClient* _client;
    mg_context* _context = nullptr;
    std::atomic<bool> _running { false };
    std::atomic<bool> _httpsServing { false };
    std::atomic<bool> _isPortalHttpsEnabled { false };
    // Why the HTTPS listener is off, when it is.
    std::string _httpsOff;
    std::string _rootDoc;
    std::set<std::string> _wwwResFiles;
    // Runs the API requests one at a time, as the handlers assume.
    std::unique_ptr<ApiThread> _apiThread;
};

#endif
