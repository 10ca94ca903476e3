#include "socialmedia/BridgeHttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using boost::asio::ip::tcp;

// A reply's head may take this much; so may a chunk's size line with its
// extensions, which must fit in the read buffer whole.
const size_t kMaxHeadBytes = 256 * 1024;
const char* const kTooLarge = "reply larger than the limit";

bool holdsControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// A request target goes into the request line as it is: visible ASCII only.
bool usableTarget(const std::string& target)
{
    for (unsigned char c : target)
        if (c <= 0x20 || c >= 0x7f)
            return false;
    return true;
}

// Where an exchange goes: the scheme, host and port of a base URL
// ("https://host:port"; a host may be an IPv6 literal in brackets).
struct Origin {
    bool tls = false;
    std::string host; // an IPv6 literal without its brackets
    unsigned short port = 0;
    std::string hostHeader;

    bool parse(const std::string& base, std::string& error)
    {
        size_t at = 0;
        if (prefixed(base, "https://")) {
            tls = true;
            at = 8;
        } else if (prefixed(base, "http://")) {
            at = 7;
        } else {
            error = "not an http or https URL";
            return false;
        }
        const size_t end = base.find_first_of("/?#", at);
        const std::string authority = base.substr(at, end == std::string::npos ? end : end - at);
        if (end != std::string::npos && base.substr(end) != "/") {
            error = "the URL holds more than scheme, host and port";
            return false;
        }
        // The host as written, and what follows it.
        std::string written;
        std::string rest;
        if (!authority.empty() && authority[0] == '[') {
            const size_t close = authority.find(']');
            boost::system::error_code bad = boost::asio::error::invalid_argument;
            if (close != std::string::npos) {
                written = authority.substr(0, close + 1);
                rest = authority.substr(close + 1);
                host = authority.substr(1, close - 1);
                boost::asio::ip::make_address_v6(host, bad);
            }
            if (bad) {
                error = "the URL's IPv6 address is not readable";
                return false;
            }
        } else {
            const size_t colon = authority.find(':');
            written = host = authority.substr(0, colon);
            rest = colon == std::string::npos ? "" : authority.substr(colon);
            for (unsigned char c : host)
                if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') {
                    error = "the URL's host is not readable";
                    return false;
                }
        }
        if (host.empty()) {
            error = "the URL names no host";
            return false;
        }
        const unsigned short defaultPort = tls ? 443 : 80;
        port = defaultPort;
        if (!rest.empty() && rest != ":") {
            const std::string digits = rest.substr(1);
            const bool number = rest[0] == ':' && digits.size() <= 5
                && digits.find_first_not_of("0123456789") == std::string::npos;
            const unsigned long value = number ? std::stoul(digits) : 0;
            if (value == 0 || value > 65535) {
                error = "the URL's port is not readable";
                return false;
            }
            port = static_cast<unsigned short>(value);
        }
        hostHeader = port == defaultPort ? written : written + ":" + std::to_string(port);
        return true;
    }

private:
    static bool prefixed(const std::string& text, const char* prefix)
    {
        for (size_t i = 0; prefix[i]; ++i)
            if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
                return false;
        return true;
    }
};

// A host name's addresses, looked up on a thread of its own: a running
// getaddrinfo cannot be ended, and an exchange ends at its time-out or at the
// stop whatever the name servers do. The exchange stops waiting by
// abandoning the lookup; the thread then ends alone, when the resolver gives
// up.
class NameLookup {
public:
    using Found = std::function<void(int status, const std::vector<tcp::endpoint>& found)>;

    // found runs on the I/O context, unless the lookup was abandoned before.
    static std::shared_ptr<NameLookup> start(
        const std::string& host, unsigned short port, boost::asio::io_context& io, Found found)
    {
        auto lookup = std::make_shared<NameLookup>(io, std::move(found));
        std::thread([lookup, host, port] { lookup->run(host, std::to_string(port)); }).detach();
        return lookup;
    }

    NameLookup(boost::asio::io_context& io, Found found)
        : _io(&io)
        , _found(std::move(found))
    {
    }

    // After it, found is not called and the I/O context is not touched.
    void abandon()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _io = nullptr;
    }

private:
    void run(const std::string& host, const std::string& port)
    {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
        std::vector<tcp::endpoint> found;
        for (const addrinfo* at = list; status == 0 && at; at = at->ai_next) {
            tcp::endpoint endpoint;
            const size_t size = std::min<size_t>(at->ai_addrlen, endpoint.capacity());
            std::memcpy(endpoint.data(), at->ai_addr, size);
            endpoint.resize(size);
            found.push_back(endpoint);
        }
        if (list)
            freeaddrinfo(list);
        std::lock_guard<std::mutex> lock(_mutex);
        if (_io)
            boost::asio::post(*_io, [found, status, call = _found] { call(status, found); });
    }

    std::mutex _mutex;
    boost::asio::io_context* _io;
    const Found _found;
};

class HttpExchange;

// The exchanges in flight, for the daemon's stop.
std::mutex gActiveMutex;
std::set<HttpExchange*> gActive;
bool gStopping = false;

// One exchange, over plain http or TLS, on an I/O context of its own that
// the calling thread runs. Its reply is bounded whatever the scheme: the
// head, the framing of the chunks and the body are each limited, and the
// whole exchange ends at its time-out counted from its start, however
// slowly the peer sends.
class HttpExchange {
public:
    HttpExchange(const BridgeHttpClient::Exchange& exchange, const Origin& origin)
        : _socket(_io)
        , _deadline(_io)
        , _buffer(kMaxHeadBytes)
        , _origin(origin)
    {
        _request.method_string(exchange.method);
        _request.target(exchange.path.empty() ? "/" : exchange.path);
        _request.set(http::field::host, origin.hostHeader);
        for (const auto& header : exchange.headers)
            _request.set(header.first, header.second);
        if (exchange.method == "POST") {
            _request.set(http::field::content_type, "application/json");
            _request.body() = exchange.body;
            _request.prepare_payload();
        }
        _parser.header_limit(kMaxHeadBytes);
        // The body's limit is set once the status is known: another status
        // is taken without its body. Until then the largest limit, not none:
        // Boost 1.74's parser compares a Content-Length with an empty limit
        // as if that were below every length, and refuses any body.
        _parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        _deadline.expires_after(std::chrono::milliseconds(exchange.timeoutMillis));
    }

    ~HttpExchange()
    {
        if (_lookup)
            _lookup->abandon();
    }

    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    bool run(int& status, std::string& body, std::string& error)
    {
        {
            std::lock_guard<std::mutex> lock(gActiveMutex);
            if (gStopping) {
                error = "stopping";
                return false;
            }
            gActive.insert(this);
        }
        // Out of the set however the exchange ends, a throw included.
        struct Leave {
            HttpExchange* exchange;
            ~Leave()
            {
                std::lock_guard<std::mutex> lock(gActiveMutex);
                gActive.erase(exchange);
            }
        };
        {
            Leave leave { this };
            start();
            _io.run();
        }
        if (_done) {
            status = _parser.get().result_int();
            if (status == 200)
                body = std::move(_parser.get().body());
            return true;
        }
        if (_failure == http::error::header_limit || _failure == http::error::body_limit
            || _failure == http::error::buffer_overflow)
            error = kTooLarge;
        else
            error = !_lookupError.empty() ? "name lookup: " + _lookupError
                : _failure                ? _failure.message()
                                          : "cancelled";
        if (_expired)
            error = "no whole reply within the time-out (" + error + ")";
        return false;
    }

    // Ends the exchange from another thread.
    void cancel()
    {
        boost::asio::post(_io, [this] { end(); });
    }

private:
    void start()
    {
        _deadline.async_wait([this](const boost::system::error_code& failure) {
            if (!failure) {
                _expired = true;
                end();
            }
        });
        if (_origin.tls && !startTls())
            return;
        boost::system::error_code notAnAddress;
        const auto address = boost::asio::ip::make_address(_origin.host, notAnAddress);
        if (!notAnAddress) {
            _socket.async_connect(
                tcp::endpoint(address, _origin.port), [this](const boost::system::error_code& failure) {
                    if (!failed(failure))
                        connected();
                });
            return;
        }
        // The lookup counts as work of the I/O context until it answers or
        // the exchange ends.
        _lookupWork.emplace(_io.get_executor());
        _lookup = NameLookup::start(
            _origin.host, _origin.port, _io, [this](int status, const std::vector<tcp::endpoint>& found) {
                _lookupWork.reset();
                if (_ended)
                    return;
                if (status != 0 || found.empty()) {
                    _lookupError = status == 0 ? "no address" : gai_strerror(status);
                    failed(boost::asio::error::host_not_found);
                    return;
                }
                boost::asio::async_connect(
                    _socket, found, [this](const boost::system::error_code& failure, const tcp::endpoint&) {
                        if (!failed(failure))
                            connected();
                    });
            });
    }

    // The server's certificate is checked against the system's trust store
    // (SSL_CERT_FILE and SSL_CERT_DIR point elsewhere), with its host name or
    // address. A server below TLS 1.2 fails the handshake: nothing is sent
    // to it.
    bool startTls()
    {
        boost::system::error_code failure;
        SSL_CTX_set_min_proto_version(_context.native_handle(), TLS1_2_VERSION);
        _context.set_default_verify_paths(failure);
        if (!failure)
            _context.set_verify_mode(ssl::verify_peer, failure);
        if (failed(failure))
            return false;
        _tls = std::make_unique<ssl::stream<tcp::socket&>>(_socket, _context);
        _tls->set_verify_callback(ssl::host_name_verification(_origin.host), failure);
        boost::system::error_code notAnAddress;
        boost::asio::ip::make_address(_origin.host, notAnAddress);
        // Server name indication takes names only.
        if (!failure && notAnAddress
            && !SSL_set_tlsext_host_name(_tls->native_handle(), _origin.host.c_str()))
            failure = boost::asio::error::invalid_argument;
        return !failed(failure);
    }

    void connected()
    {
        if (!_tls)
            return write(_socket);
        _tls->async_handshake(ssl::stream_base::client, [this](const boost::system::error_code& failure) {
            if (!failed(failure))
                write(*_tls);
        });
    }

    template <class Stream> void write(Stream& stream)
    {
        http::async_write(
            stream, _request, [this, &stream](const boost::system::error_code& failure, size_t) {
                if (!failed(failure))
                    readHead(stream);
            });
    }

    template <class Stream> void readHead(Stream& stream)
    {
        http::async_read_header(
            stream, _buffer, _parser, [this, &stream](const boost::system::error_code& failure, size_t) {
                if (failed(failure))
                    return;
                if (_parser.get().result_int() != 200)
                    return finish();
                if (_parser.content_length()
                    && *_parser.content_length() > BridgeHttpClient::kMaxReplyBytes) {
                    failed(http::error::body_limit);
                    return;
                }
                _parser.body_limit(BridgeHttpClient::kMaxReplyBytes);
                http::async_read(
                    stream, _buffer, _parser, [this](const boost::system::error_code& failure, size_t) {
                        if (!failed(failure))
                            finish();
                    });
            });
    }

    // Records the first failure and ends the exchange; false without one.
    bool failed(const boost::system::error_code& failure)
    {
        if (!failure)
            return false;
        if (!_failure)
            _failure = failure;
        end();
        return true;
    }

    void finish()
    {
        _done = true;
        end();
    }

    void end()
    {
        boost::system::error_code ignored;
        _ended = true;
        _deadline.cancel();
        _lookupWork.reset();
        _socket.close(ignored);
    }

    boost::asio::io_context _io { 1 };
    std::shared_ptr<NameLookup> _lookup;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> _lookupWork;
    std::string _lookupError;
    tcp::socket _socket;
    ssl::context _context { ssl::context::tls_client };
    std::unique_ptr<ssl::stream<tcp::socket&>> _tls;
    boost::asio::steady_timer _deadline;
    boost::beast::flat_buffer _buffer;
    http::request<http::string_body> _request;
    http::response_parser<http::string_body> _parser;
    const Origin _origin;
    boost::system::error_code _failure;
    bool _done = false;
    bool _expired = false;
    bool _ended = false;
};

} // namespace

void BridgeHttpClient::cancelAll()
{
    std::lock_guard<std::mutex> lock(gActiveMutex);
    gStopping = true;
    for (HttpExchange* exchange : gActive)
        exchange->cancel();
}

bool BridgeHttpClient::send(const Exchange& exchange, int& status, std::string& body, std::string& error)
{
    for (const auto& header : exchange.headers)
        if (holdsControlCharacter(header.first) || holdsControlCharacter(header.second)) {
            error = "header " + header.first + " holds a control character";
            return false;
        }
    if (!exchange.path.empty() && !usableTarget(exchange.path)) {
        error = "the request path holds a blank or a control character";
        return false;
    }
    Origin origin;
    if (!origin.parse(exchange.base, error))
        return false;
    try {
        return HttpExchange(exchange, origin).run(status, body, error);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    return false;
}
