/*
 * Runs the embedded CivetWeb server for the web portal and the REST API. start() lists the web
 * root, decides whether HTTPS can be offered and starts the listeners. CivetWeb's workers then
 * call beginRequest(), which copies the request, reads an API body in full and passes it to
 * route(). That gives a redirect, a static file or the result of an API handler run through
 * _apiThread, and beginRequest() writes it out. Workers share the file list and the HTTPS flags,
 * so these are set before the listeners open.
 */
#include "httpd/ApiServer.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "common/FileUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "httpd/ApiThread.h"
#include "httpd/HttpHanlder.h"
#include "httpd/TlsLibrary.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const char kWebRoot[] = "/opt/vesk/www";
const char kCertificate[] = "/opt/vesk/config/server.pem";
const char kPrivateKey[] = "/opt/vesk/config/server.key";
const char kDefaultHost[] = "vesk.local";
const char kNotImplemented[] = "HTTP/1.0 501 Not Implemented\r\nContent-Length: 0\r\n\r\n";
const char kUnauthorized[] = "HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
const char kWorkers[] = "64";

// The text must be a complete HTTP response, status line and headers included, because
// beginRequest() writes it unchanged and reads the status back from it.
ApiServer::Reply rawReply(const std::string& text)
{
    ApiServer::Reply reply;
    reply.raw = text;
    return reply;
}

// The flag tells a missing header from an empty one, as both give an empty string.
std::string header(mg_connection* connection, const char* name, bool& present)
{
    const char* value = mg_get_header(connection, name);
    present = value != nullptr;
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

ApiServer::ApiServer(DbusManagerClient* client)
    : _client(client)
    , _apiThread(std::make_unique<ApiThread>())
{
}

// Workers call into this object, so they have to end before its members are destroyed.
ApiServer::~ApiServer()
{
    stopPolling();
}

void ApiServer::reloadPortalHttpsEnabled()
{
    bool enabled = false;
    // If the store leaves the variable untouched, the switch counts as off.
    _client->getHttpdInfoStore()->getPortalHttpsEnabled(enabled);
    // exchange() stores the new value and returns the old one in a single step, so of two callers
    // at once only one sees the change from off to on.
    bool was = _isPortalHttpsEnabled.exchange(enabled);
    // Said once when the switch comes on (or is on at the start), not for
    // every request it leaves on plain HTTP.
    if (enabled && !was && !_httpsServing)
        VESK_LOG_WARN(
            "The HTTPS switch is on, but HTTPS is off (%s): plain HTTP is served\n", _httpsOff.c_str());
}

void ApiServer::loadWebRoot()
{
    _rootDoc = VeskEnvironment::path(kWebRoot);
    _wwwResFiles.clear();
    scanWebRoot(_rootDoc);
    VESK_LOG_INFO("Resource file count:%lu\n", static_cast<unsigned long>(_wwwResFiles.size()));
}

// Adds the regular files below the directory to _wwwResFiles, calling itself for subdirectories.
// An unreadable subdirectory is left out without stopping the scan, as the inner result is not
// used.
int ApiServer::scanWebRoot(const std::string& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        VESK_LOG_INFO("BAD Unable to read www dir.\n");
        return -1;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = directory + "/" + name;
        struct stat info { };
        // Links are not followed: only what lies in the web root is served.
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            scanWebRoot(path);
        } else if (S_ISREG(info.st_mode)) {
            // Cuts the root off but keeps the leading slash, to match the form of a request path.
            // With the root "/opt/vesk/www" (13 characters), "/opt/vesk/www/css/a.css" is stored
            // as "/css/a.css".
            std::string relative = path.substr(_rootDoc.size());
            VESK_LOG_INFO("%s\n", LogText::escape(relative).c_str());
            _wwwResFiles.insert(relative);
        }
    }
    ::closedir(dir);
    return 0;
}

// Tries the certificate and key in a throwaway context before CivetWeb sees them. A bad pair then
// costs only HTTPS, while a failed mg_start2() would end the process.
bool ApiServer::certificateUsable(std::string& why) const
{
    std::string certificate = VeskEnvironment::path(kCertificate);
    std::string key = VeskEnvironment::path(kPrivateKey);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        why = "no TLS context";
        return false;
    }
    bool usable = false;
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1)
        why = "cannot read the certificate " + certificate;
    else if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        why = "cannot read the private key " + key;
    else if (SSL_CTX_check_private_key(context) != 1)
        why = "the private key " + key + " does not match the certificate";
    else
        usable = true;
    SSL_CTX_free(context);
    return usable;
}

// CivetWeb calls this with its own context while starting. Returning 1 says the certificate is set
// up, -1 makes the start fail, and 0 would leave the set-up to CivetWeb.
int ApiServer::initTls(void* sslContext, void* /*userData*/)
{
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    std::string certificate = VeskEnvironment::path(kCertificate);
    std::string key = VeskEnvironment::path(kPrivateKey);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context) != 1)
        return -1;
    return 1;
}

// Returns 1 both when the server starts and when it already runs. A bad address or a failed start
// does not return: the process exits with status 1.
int ApiServer::start()
{
    if (_running)
        return 1;
    loadWebRoot();

    // Both listeners on one IPv4 address when one is set, else on every
    // interface.
    std::string address = VeskEnvironment::httpAddress();
    in_addr parsed {};
    if (!address.empty() && ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        std::fprintf(stderr, "Error starting server: VESK_HTTP_ADDRESS [%s] is not an IPv4 address\n",
            LogText::escape(address).c_str());
        std::fflush(stderr);
        std::exit(1);
    }
    const std::string prefix = address.empty() ? "" : address + ":";
    std::string ports = prefix + std::to_string(VeskEnvironment::httpPort());
    std::string httpsPort = prefix + std::to_string(VeskEnvironment::httpsPort());
    std::string why;
    // certificateUsable() runs only if the library loaded. When either returns false, the server
    // still starts with the plain port alone.
    bool https = TlsLibrary::load(why) && certificateUsable(why);
    // The "s" suffix marks a TLS listener for CivetWeb. With ports 8443 and 8080 and no address
    // set, the list becomes "8443s,8080".
    if (https)
        ports = httpsPort + "s," + ports;
    else
        VESK_LOG_ERROR("HTTPS is off: %s\n", why.c_str());
    // Before the first request can come.
    _httpsServing = https;
    _httpsOff = why;
    // Reset so that the reload sees a change from off to on, and so can warn, at each start.
    _isPortalHttpsEnabled = false;
    reloadPortalHttpsEnabled();

    std::vector<const char*> options = {
        "listening_ports",
        ports.c_str(),
        // Paths are matched as sent, never percent-decoded.
        "decode_url",
        "no",
        // A connection holds a worker while its request comes in (up to the
        // request time-out) and while it is kept alive between requests: 64
        // workers leave room for others while some fifty slow or idle
        // clients hold theirs, and the short time-outs give workers back
        // soon. The fixed pool and queue bound the memory whatever clients do.
        "num_threads",
        kWorkers,
        "connection_queue",
        "32",
        "enable_keep_alive",
        "yes",
        // A file goes out as two writes (headers, body): with Nagle's
        // algorithm the body waits for the client's delayed ACK, some 40 ms
        // per request on a kept-alive connection.
        "tcp_nodelay",
        "1",
        "keep_alive_timeout_ms",
        "2000",
        "request_timeout_ms",
        "5000",
        "static_file_cache_control",
        "public, max-age=604800 ",
        "max_request_size",
        "16384",
    };
    // CivetWeb reads name and value pairs up to a null name, so an option added above needs both
    // strings.
    options.push_back(nullptr);
    mg_callbacks callbacks {};
    callbacks.begin_request = &ApiServer::beginRequest;
    callbacks.init_ssl = &ApiServer::initTls;
    callbacks.log_message = [](const mg_connection*, const char* message) {
        VESK_LOG_INFO("civetweb: %s\n", LogText::escape(message ? message : "").c_str());
        return 1;
    };
    mg_error_data errorData {};
    char errorText[256] = "";
    errorData.text = errorText;
    errorData.text_buffer_size = sizeof(errorText);
    mg_init_data init {};
    init.callbacks = &callbacks;
    // beginRequest() is static and gets the server object back through this pointer.
    init.user_data = this;
    init.configuration_options = options.data();
    _context = mg_start2(&init, &errorData);
    if (_context == nullptr) {
        std::fprintf(stderr, "Error starting server on port %s: %s\n", ports.c_str(), errorText);
        std::fflush(stderr);
        std::exit(1);
    }
    _running = true;
    return 1;
}

// Does nothing if the server was not started or is already stopped. Otherwise it returns after
// mg_stop() has ended CivetWeb's threads.
void ApiServer::stopPolling()
{
    if (_context == nullptr)
        return;
    _running = false;
    // CivetWeb's listening thread looks at the stop request only between
    // polls of up to two seconds; a connection to the plain port wakes it.
    std::atomic<bool> stopped { false };
    std::thread waker([&stopped] {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(VeskEnvironment::httpPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in_addr listening {};
        // Connects to the configured address when the listener is bound to one. An empty or
        // wildcard address keeps loopback, which a listener on all interfaces also accepts.
        if (::inet_pton(AF_INET, VeskEnvironment::httpAddress().c_str(), &listening) == 1
            && listening.s_addr != htonl(INADDR_ANY))
            address.sin_addr = listening;
        // Bounded at 500 rounds of 20 ms, about ten seconds of sleeping, and ended sooner once
        // mg_stop() returns.
        for (int i = 0; i < 500 && !stopped; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0) {
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    mg_stop(_context);
    stopped = true;
    // The thread holds a reference to the local flag, so it must finish before this function
    // returns.
    waker.join();
    _context = nullptr;
    _httpsServing = false;
}

// Returns a nonzero status because CivetWeb takes 0 to mean that the request was not handled and
// would process it itself.
int ApiServer::beginRequest(mg_connection* connection)
{
    const mg_request_info* info = mg_get_request_info(connection);
    ApiServer* server = static_cast<ApiServer*>(info->user_data);
    Request request;
    request.method = info->request_method ? info->request_method : "";
    request.path = info->local_uri_raw ? info->local_uri_raw : "";
    request.secure = info->is_ssl != 0;
    bool present = false;
    request.host = header(connection, "Host", request.hasHost);
    request.userAgent = header(connection, "User-Agent", present);
    request.authorization = header(connection, "Authorization", present);

    // At least 8 characters are needed, so "/api/v1" (7) is a static path while "/api/v1/" (8) is
    // an API path. route() repeats this test, and the two must agree or a handler would get a
    // request whose body was not read.
    bool isApi = request.path.size() >= 8 && request.path.compare(0, 7, "/api/v1") == 0;
    if (isApi) {
        // The error reply also closes the connection at once, leaving the
        // rest of the body unread.
        if (info->content_length > kMaxBodySize) {
            mg_send_http_error(connection, 413, "%s", "");
            return 413;
        }
        char buffer[8192];
        int count = 0;
        while ((count = mg_read(connection, buffer, sizeof(buffer))) > 0) {
            // A chunked request has no Content-Length, so the check above cannot catch it. Testing
            // before the append keeps the stored body within kMaxBodySize.
            if (request.body.size() + static_cast<size_t>(count) > static_cast<size_t>(kMaxBodySize)) {
                mg_send_http_error(connection, 413, "%s", "");
                return 413;
            }
            request.body.append(buffer, static_cast<size_t>(count));
        }
        // A body that ends before its Content-Length or its last chunk (the
        // client went away or stopped sending) or whose read failed is not
        // acted on: a part of a request must not pass for the whole.
        if (count < 0
            || (info->content_length >= 0
                && request.body.size() != static_cast<unsigned long long>(info->content_length))) {
            VESK_LOG_ERROR("Request body cut short: %zu of %lld bytes\n", request.body.size(),
                static_cast<long long>(info->content_length));
            mg_send_http_error(connection, 400, "%s", "");
            return 400;
        }
    }

    Reply reply = server->route(request);
    if (reply.kind == Reply::File) {
        // With a null type CivetWeb derives the Content-Type from the file name's extension.
        mg_send_mime_file2(connection, reply.file.c_str(), nullptr,
            reply.extraHeaders.empty() ? nullptr : reply.extraHeaders.c_str());
        return 200;
    }
    mg_write(connection, reply.raw.data(), reply.raw.size());
    int status = 0;
    // Skips the version and takes the number after it: "HTTP/1.1 302 Found" gives 302. Anything
    // outside 1 to 999 falls back to 200.
    std::sscanf(reply.raw.c_str(), "HTTP/%*s %d", &status);
    return status > 0 && status < 1000 ? status : 200;
}

// The redirect is decided first, so it covers API calls and files alike. Clients with "Electron"
// in their User-Agent stay on plain HTTP.
ApiServer::Reply ApiServer::route(const Request& request)
{
    if (!request.secure) {
        bool desktopApp = request.userAgent.find("Electron") != std::string::npos;
        // Only to a listener that is up: without one the switch would lock
        // every browser out.
        if (!desktopApp && _isPortalHttpsEnabled && _httpsServing) {
            VESK_LOG_INFO("ev_handler_http::Redirect to Https\n");
            std::string target = "https://";
            if (request.hasHost) {
                VESK_LOG_INFO("ev_handler_http::host=[%s]\n", LogText::escape(request.host).c_str());
                target += request.host;
            } else {
                target += kDefaultHost;
            }
            VESK_LOG_INFO("ev_handler_http::redirectURl=[%s]\n", LogText::escape(target).c_str());
            return rawReply(
                "HTTP/1.1 301 Moved Permanently\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
        }
    } else {
        VESK_LOG_INFO("ev_handler_https\n");
    }
    if (request.path.size() >= 8 && request.path.compare(0, 7, "/api/v1") == 0)
        return handleApiRequest(request);
    return serveStaticFile(request);
}

// Answers from the list made by loadWebRoot(), so a file added later is not found until the next
// scan. An unknown path is redirected to the portal page instead of getting a 404.
ApiServer::Reply ApiServer::serveStaticFile(const Request& request)
{
    const std::string& path = request.path;
    bool exists = _wwwResFiles.count(path) != 0;
    if (exists)
        VESK_LOG_INFO("Resource exists:%s.\n", LogText::escape(path).c_str());
    else
        VESK_LOG_INFO("Resource doesn't exist.\n");
    VESK_LOG_INFO("short_url=[%s]\n", LogText::escape(path).c_str());
    if (!exists || path == "/") {
        VESK_LOG_INFO("SEND 302 for portal.\n");
        return rawReply("HTTP/1.1 302 Found\r\nLocation: /index.html\r\nContent-Length: 0\r\n\r\n");
    }
    Reply reply;
    reply.kind = Reply::File;
    reply.file = _rootDoc + path;
    // Matches ".js" anywhere in the path, which is how ".json" is covered. For "/app.js" the twin
    // is "/app.js.gz.js", whose own ending still yields the script type.
    if (path.find(".js") != std::string::npos) {
        // A compressed twin next to a script or a JSON file is served instead.
        std::string twin = path + ".gz.js";
        // The list may be older than the disk, so a twin deleted since the scan falls back to the
        // plain file.
        if (_wwwResFiles.count(twin) != 0 && FileUtils::exists((_rootDoc + twin).c_str())) {
            reply.file = _rootDoc + twin;
            // Tells the browser to unpack the body; the line end is needed because CivetWeb
            // inserts this text among its own headers.
            reply.extraHeaders = "Content-Encoding: gzip \r\n";
        }
    }
    return reply;
}

ApiServer::Reply ApiServer::handleApiRequest(const Request& request)
{
    std::string text;
    int status = 0;
    // The lambda writes status and text by reference and both are read right afterwards, so this
    // relies on run() returning only when the work is done.
    _apiThread->run([&] {
        HttpHanlder dispatcher(_client);
        status = dispatcher.processRequest(
            request.path, request.method, request.authorization, request.body, text);
    });
    if (status == 401)
        return rawReply(kUnauthorized);
    // Results other than 401 and this case end as 501, including a 200 for a method that is
    // neither GET nor POST.
    if (status == 200 && (request.method == "GET" || request.method == "POST"))
        return rawReply(sendResponse(text));
    return rawReply(kNotImplemented);
}

// Sends the reply as one chunk followed by the closing empty chunk. An empty reply needs its own
// form, because a chunk of size 0 would itself end the body and leave stray bytes on a kept-alive
// connection.
std::string ApiServer::sendResponse(const std::string& reply)
{
    if (reply.empty())
        return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    char size[32];
    // Chunk sizes are hexadecimal: a reply of 26 bytes is announced as "1a".
    std::snprintf(size, sizeof(size), "%zx\r\n", reply.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + reply
        + "\r\n0\r\n\r\n";
}
