// libFuzzer target over veskHttpd's request handling without a network: the
// routing (redirects, static files) and the REST API dispatcher with its
// handlers and the account store, against the fake manager client.
//
// Input: four lines, then the body.
//   flags   's' secure connection, 'h' HTTPS switch (item 102) on,
//           'l' login page (item 103) on, 'e' desktop application,
//           'n' no Host header
//   method
//   path
//   Authorization value; "@T" stands for a token issued by a real login
//   body    everything after the fourth line
//
// Besides crashes and sanitizer findings it checks that the replies are
// well-formed, that no file outside the web root is served, that a token
// path is never served nor signalled without the token while the login
// page is on, and that only the account paths change the account database.
#include "common/VeskEnvironment.h"
#include "httpd/ApiRoutes.h"
#include "httpd/ApiServer.h"
#include "httpd/HttpHanlder.h"
#include "httpd/TokenDB.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const int kSignalUserIsLoggedIn = 4;
const char kDatabase[] = "/opt/vesk/db/httpd.db";

void failed(int line)
{
    std::fprintf(stderr, "check failed at line %d\n", line);
    abort();
}
#define check(ok) ((ok) ? (void)0 : failed(__LINE__))

std::string nextLine(const std::string& text, size_t& pos)
{
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    return line;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A chunked reply holds exactly one chunk of the announced size.
void checkRawReply(const std::string& raw)
{
    check(startsWith(raw, "HTTP/1."));
    size_t headerEnd = raw.find("\r\n\r\n");
    check(headerEnd != std::string::npos);
    if (raw.find("Transfer-Encoding: chunked") >= headerEnd)
        return;
    size_t sizeEnd = raw.find("\r\n", headerEnd + 4);
    check(sizeEnd != std::string::npos);
    size_t size = std::stoul(raw.substr(headerEnd + 4, sizeEnd - headerEnd - 4), nullptr, 16);
    check(raw.size() == sizeEnd + 2 + size + 7);
    check(raw.compare(raw.size() - 7, 7, "\r\n0\r\n\r\n") == 0);
}

struct Harness {
    TestRoot root;
    FakeManagerClient client { 6 };
    ApiServer server { &client };
    std::string rootDoc;
    std::string token;
    std::chrono::steady_clock::time_point tokenIssued;
    std::string pristineDatabase;
    std::string pristineContent;

    Harness()
    {
        root.writeFile("/opt/vesk/www/index.html", "<html><body>portal</body></html>");
        root.writeFile("/opt/vesk/www/js/app.js", "plain");
        root.writeFile("/opt/vesk/www/js/app.js.gz.js", "zipped");
        root.writeFile("/opt/vesk/www/lang/en.json", "{}");
        root.writeFile("/opt/vesk/secret.txt", "outside");
        rootDoc = std::filesystem::canonical(root.path("/opt/vesk/www")).string();
        server.loadWebRoot();
        pristineDatabase = root.path("/opt/vesk/db/httpd.pristine");
        TokenDB::getInstance();
        std::filesystem::copy_file(root.path(kDatabase), pristineDatabase);
        pristineContent = readFile(pristineDatabase);
        freshAccount();
    }

    // Back to the default account with one valid token.
    void freshAccount()
    {
        TokenDB::destroyInstance();
        std::filesystem::copy_file(
            pristineDatabase, root.path(kDatabase), std::filesystem::copy_options::overwrite_existing);
        token.clear();
        check(TokenDB::getInstance()->login("admin", TokenDB::defaultPassword(), token) == 0);
        tokenIssued = std::chrono::steady_clock::now();
    }

    // Tokens live a day scaled by the time scale: a new one well before it ends.
    void renewOldToken()
    {
        auto halfLife = std::chrono::milliseconds(VeskEnvironment::scaledMillis(86400L * 1000 / 2));
        if (std::chrono::steady_clock::now() - tokenIssued > halfLife)
            freshAccount();
    }

    void resetClient(bool httpsOn, bool loginPageOn)
    {
        client.items.clear();
        client.texts.clear();
        client.calls.clear();
        client.signals.clear();
        client.timers.clear();
        client.alarms.clear();
        client.priorityMessages.clear();
        client.mapMessages.clear();
        client.putItem(102, "PortalHttpsEnabled", httpsOn ? "true" : "false");
        client.putItem(103, "LoginPageEnabled", loginPageOn ? "true" : "false");
        server.reloadPortalHttpsEnabled();
    }
};

Harness* harness = nullptr;

void checkCookies(const std::string& text)
{
    std::map<std::string, std::string> cookies;
    int rc = HttpHanlder::parseCookies(text, cookies);
    check(rc == 0 || rc == -1 || rc == -2);
    check((rc == 0) == !cookies.empty());
    for (const auto& pair : cookies) {
        check(!pair.first.empty() && text.find(pair.first + "=" + pair.second) != std::string::npos);
        check(pair.second.find(';') == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The login lock-out lasts 60 ms instead of a minute, a token 86 s.
    setenv("VESK_TIME_SCALE", "0.001", 1);
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    Harness& h = *harness;
    h.renewOldToken();
    size_t pos = 0;
    std::string flags = nextLine(input, pos);
    ApiServer::Request request;
    request.method = nextLine(input, pos);
    request.path = nextLine(input, pos);
    request.authorization = nextLine(input, pos);
    request.body = input.substr(pos);
    request.secure = flags.find('s') != std::string::npos;
    request.userAgent = flags.find('e') != std::string::npos ? "Mozilla/5.0 Electron/25" : "Mozilla/5.0";
    request.host = "hub.lan";
    request.hasHost = flags.find('n') == std::string::npos;
    bool loginPageOn = flags.find('l') != std::string::npos;
    replaceAll(request.authorization, "@T", h.token);
    h.resetClient(flags.find('h') != std::string::npos, loginPageOn);

    checkCookies(request.authorization);

    ApiServer::Reply reply = h.server.route(request);
    bool isApi = request.path.size() >= 8 && startsWith(request.path, "/api/v1");
    if (reply.kind == ApiServer::Reply::File) {
        check(!isApi);
        std::error_code error;
        std::string file = std::filesystem::canonical(reply.file, error).string();
        check(!error && startsWith(file, h.rootDoc + "/"));
    } else {
        checkRawReply(reply.raw);
    }

    const ApiRoute* route = ApiRoutes::find(request.path);
    bool tokenPath = route == nullptr || route->tokenRequired;
    std::map<std::string, std::string> cookies;
    HttpHanlder::parseCookies(request.authorization, cookies);
    bool hasToken = cookies.count("access-token") && cookies["access-token"] == h.token;
    bool signalled = false;
    for (int signal : h.client.signals)
        signalled = signalled || signal == kSignalUserIsLoggedIn;
    if (isApi && tokenPath && loginPageOn && !hasToken) {
        check(!signalled);
        check(startsWith(reply.raw, "HTTP/1.0 401") || startsWith(reply.raw, "HTTP/1.1 301"));
    }
    if (signalled)
        check(isApi && route != nullptr && route->tokenRequired);

    static const std::string accountPaths[]
        = { "/api/v1/info/user/logout", "/api/v1/info/user/changePassword", "/api/v1/info/user" };
    bool accountPath = false;
    for (const std::string& path : accountPaths)
        accountPath = accountPath || request.path == path;
    bool unchanged = readFile(h.root.path(kDatabase)) == h.pristineContent;
    if (!accountPath)
        check(unchanged && TokenDB::getInstance()->isTokenValid(h.token));
    else if (!unchanged || !TokenDB::getInstance()->isTokenValid(h.token))
        h.freshAccount();
    return 0;
}
