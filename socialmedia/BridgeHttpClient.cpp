#include "socialmedia/BridgeHttpClient.h"

#include "common/HttpLibraryPool.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cpprest/astreambuf.h>
#include <cpprest/containerstream.h>
#include <cpprest/http_client.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pplx/threadpool.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

using web::http::http_request;
using web::http::http_response;
using web::http::client::http_client;
using web::http::client::http_client_config;

namespace {

// The library's pool would start 40 threads; one request at a time needs
// few, but the library blocks some of them on others now and then.
const size_t kPoolThreads = 4;
// A reply's head, and the framing of its chunks, may take this much.
const size_t kMaxHeadBytes = 256 * 1024;
// What TLS may read from one connection: the reply's body, its head and the
// records around them. The library takes a reply's head and each chunk of a
// chunked body in whole before the body stream sees them.
const size_t kMaxReceivedBytes = BridgeHttpClient::kMaxReplyBytes + kMaxHeadBytes;
const char* const kTooLarge = "reply larger than the limit";

std::mutex gCancelMutex;
pplx::cancellation_token_source gCancel;
std::atomic<bool> gStopping { false };

pplx::cancellation_token currentToken()
{
    std::lock_guard<std::mutex> lock(gCancelMutex);
    return gCancel.get_token();
}

bool holdsControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Counts the bytes TLS reads from the connection (kept in the callback's
// argument) and fails the reads past the limit.
long capReads(BIO* bio, int oper, const char*, size_t, int, long, int ret, size_t* processed)
{
    const uintptr_t count = reinterpret_cast<uintptr_t>(BIO_get_callback_arg(bio));
    if (oper == BIO_CB_READ && count > kMaxReceivedBytes)
        return -1;
    if (oper == (BIO_CB_READ | BIO_CB_RETURN) && ret > 0 && processed)
        BIO_set_callback_arg(bio, reinterpret_cast<char*>(count + *processed));
    return ret;
}

void capTlsReads(web::http::client::native_handle handle)
{
    auto* stream = static_cast<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>*>(handle);
    BIO* in = SSL_get_rbio(stream->native_handle());
    if (!in)
        return;
    BIO_set_callback_arg(in, nullptr);
    BIO_set_callback_ex(in, capReads);
}

// The reply body as the library receives it, refusing to grow past the
// limit: the write that would pass it is dropped and the exchange cancelled,
// so a large reply is not received any further. (A failed write would make
// the library wait on its own threads.)
class ReplySink : public Concurrency::streams::details::streambuf_state_manager<uint8_t> {
public:
    ReplySink(size_t limit, pplx::cancellation_token_source cancel)
        : streambuf_state_manager<uint8_t>(std::ios_base::out)
        , _limit(limit)
        , _cancel(std::move(cancel))
    {
    }

    const std::string& text() const { return _text; }
    bool overflowed() const { return _overflowed; }

    bool can_seek() const override { return false; }
    bool has_size() const override { return false; }
    size_t buffer_size(std::ios_base::openmode) const override { return 0; }
    void set_buffer_size(size_t, std::ios_base::openmode) override { }
    size_t in_avail() const override { return 0; }
    pos_type getpos(std::ios_base::openmode) const override { return static_cast<pos_type>(_text.size()); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override
    {
        return static_cast<pos_type>(traits::eof());
    }
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override
    {
        return static_cast<pos_type>(traits::eof());
    }
    bool acquire(uint8_t*& ptr, size_t& count) override
    {
        ptr = nullptr;
        count = 0;
        return false;
    }
    void release(uint8_t*, size_t) override { }

protected:
    pplx::task<int_type> _putc(uint8_t ch) override
    {
        const uint8_t one[1] = { ch };
        take(one, 1);
        return pplx::task_from_result<int_type>(ch);
    }
    pplx::task<size_t> _putn(const uint8_t* ptr, size_t count) override
    {
        take(ptr, count);
        return pplx::task_from_result(count);
    }
    pplx::task<int_type> _bumpc() override { return pplx::task_from_result<int_type>(traits::eof()); }
    int_type _sbumpc() override { return traits::eof(); }
    pplx::task<int_type> _getc() override { return pplx::task_from_result<int_type>(traits::eof()); }
    int_type _sgetc() override { return traits::eof(); }
    pplx::task<int_type> _nextc() override { return pplx::task_from_result<int_type>(traits::eof()); }
    pplx::task<int_type> _ungetc() override { return pplx::task_from_result<int_type>(traits::eof()); }
    pplx::task<size_t> _getn(uint8_t*, size_t) override { return pplx::task_from_result<size_t>(0); }
    size_t _scopy(uint8_t*, size_t) override { return 0; }
    pplx::task<bool> _sync() override { return pplx::task_from_result(true); }
    uint8_t* _alloc(size_t) override { return nullptr; }
    void _commit(size_t) override { }

private:
    void take(const uint8_t* ptr, size_t count)
    {
        if (_overflowed)
            return;
        if (count > _limit - _text.size()) {
            _overflowed = true;
            _text.clear();
            _text.shrink_to_fit();
            _cancel.cancel();
            return;
        }
        _text.append(reinterpret_cast<const char*>(ptr), count);
    }

    const size_t _limit;
    const pplx::cancellation_token_source _cancel;
    std::string _text;
    std::atomic<bool> _overflowed { false };
};

// Cancels the exchange when its time is up, counted from its start, however
// slowly the peer sends; and when the daemon stops. Ends the exchange in any
// case when it goes out of scope.
class ExchangeCancel {
public:
    explicit ExchangeCancel(std::chrono::milliseconds timeout)
        : _stop(currentToken())
        , _timer(crossplat::threadpool::shared_instance().service())
    {
        pplx::cancellation_token_source source = _source;
        _registration = _stop.register_callback([source] { source.cancel(); });
        auto expired = _expired;
        _timer.expires_after(timeout);
        _timer.async_wait([source, expired](const boost::system::error_code& error) {
            if (error)
                return;
            *expired = true;
            source.cancel();
        });
    }
    ~ExchangeCancel()
    {
        _timer.cancel();
        _stop.deregister_callback(_registration);
        _source.cancel();
    }
    ExchangeCancel(const ExchangeCancel&) = delete;
    ExchangeCancel& operator=(const ExchangeCancel&) = delete;

    pplx::cancellation_token token() const { return _source.get_token(); }
    const pplx::cancellation_token_source& source() const { return _source; }
    bool expired() const { return *_expired; }

private:
    pplx::cancellation_token _stop;
    pplx::cancellation_token_registration _registration;
    pplx::cancellation_token_source _source;
    std::shared_ptr<std::atomic<bool>> _expired = std::make_shared<std::atomic<bool>>(false);
    boost::asio::steady_timer _timer;
};

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

// One exchange over plain http. Over an unencrypted connection the library
// reads a reply's head and each chunk in whole straight from its socket,
// where nothing can count, so these exchanges are made here, under the same
// limits: the head, the chunks' framing and the body are each bounded.
class PlainExchange {
public:
    PlainExchange(const BridgeHttpClient::Exchange& exchange, const web::uri& base)
        : _resolver(_io)
        , _socket(_io)
        , _deadline(_io)
        , _buffer(kMaxHeadBytes)
        , _host(base.host())
        , _port(base.port() > 0 ? base.port() : 80)
    {
        _request.method_string(exchange.method);
        _request.target(exchange.path.empty() ? "/" : exchange.path);
        _request.set(http::field::host, _port == 80 ? _host : _host + ":" + std::to_string(_port));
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

    bool run(int& status, std::string& body, std::string& error)
    {
        pplx::cancellation_token stop = currentToken();
        auto registration = stop.register_callback([this] { boost::asio::post(_io, [this] { end(); }); });
        _deadline.async_wait([this](const boost::system::error_code& failure) {
            if (!failure) {
                _expired = true;
                end();
            }
        });
        _resolver.async_resolve(_host, std::to_string(_port),
            [this](const boost::system::error_code& failure, const tcp::resolver::results_type& found) {
                if (!failed(failure))
                    boost::asio::async_connect(_socket, found,
                        [this](const boost::system::error_code& failure, const tcp::endpoint&) {
                            if (!failed(failure))
                                http::async_write(_socket, _request,
                                    [this](const boost::system::error_code& failure, size_t) {
                                        if (!failed(failure))
                                            readHead();
                                    });
                        });
            });
        _io.run();
        stop.deregister_callback(registration);
        if (_done) {
            status = _parser.get().result_int();
            if (status == 200)
                body = _parser.get().body();
            return true;
        }
        if (_failure == http::error::header_limit || _failure == http::error::body_limit
            || _failure == http::error::buffer_overflow)
            error = kTooLarge;
        else
            error = _failure ? _failure.message() : "cancelled";
        if (_expired)
            error = "no whole reply within the time-out (" + error + ")";
        return false;
    }

private:
    void readHead()
    {
        http::async_read_header(
            _socket, _buffer, _parser, [this](const boost::system::error_code& failure, size_t) {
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
                    _socket, _buffer, _parser, [this](const boost::system::error_code& failure, size_t) {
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
        _deadline.cancel();
        _resolver.cancel();
        _socket.close(ignored);
    }

    boost::asio::io_context _io { 1 };
    tcp::resolver _resolver;
    tcp::socket _socket;
    boost::asio::steady_timer _deadline;
    boost::beast::flat_buffer _buffer;
    http::request<http::string_body> _request;
    http::response_parser<http::string_body> _parser;
    const std::string _host;
    const int _port;
    boost::system::error_code _failure;
    bool _done = false;
    bool _expired = false;
};

} // namespace

void BridgeHttpClient::cancelAll()
{
    gStopping = true;
    std::lock_guard<std::mutex> lock(gCancelMutex);
    gCancel.cancel();
}

bool BridgeHttpClient::send(const Exchange& exchange, int& status, std::string& body, std::string& error)
{
    if (gStopping) {
        error = "stopping";
        return false;
    }
    for (const auto& header : exchange.headers)
        if (holdsControlCharacter(header.first) || holdsControlCharacter(header.second)) {
            error = "header " + header.first + " holds a control character";
            return false;
        }
    HttpLibraryPool::start(kPoolThreads);
    std::unique_ptr<ExchangeCancel> cancel;
    try {
        const web::uri base(exchange.base);
        if (base.scheme() == "http")
            return PlainExchange(exchange, base).run(status, body, error);
        cancel = std::make_unique<ExchangeCancel>(std::chrono::milliseconds(exchange.timeoutMillis));
        http_client_config config;
        config.set_timeout(std::chrono::milliseconds(exchange.timeoutMillis));
        config.set_validate_certificates(true);
        if (base.scheme() == "https")
            config.set_nativehandle_options(capTlsReads);
        http_client client(base, config);
        http_request request(exchange.method);
        if (exchange.method == "POST")
            request.set_body(Concurrency::streams::bytestream::open_istream(
                                 std::vector<uint8_t>(exchange.body.begin(), exchange.body.end())),
                exchange.body.size(), "application/json");
        for (const auto& header : exchange.headers)
            request.headers().add(header.first, header.second);
        request.set_request_uri(exchange.path);
        auto sink = std::make_shared<ReplySink>(kMaxReplyBytes, cancel->source());
        request.set_response_stream(Concurrency::streams::streambuf<uint8_t>(sink).create_ostream());
        http_response response = client.request(request, cancel->token()).get();
        status = response.status_code();
        if (status != 200)
            return true;
        if (response.headers().content_length() > kMaxReplyBytes) {
            error = kTooLarge;
            return false;
        }
        try {
            response.content_ready().get();
        } catch (...) {
            if (!sink->overflowed())
                throw;
        }
        if (sink->overflowed()) {
            error = kTooLarge;
            return false;
        }
        body = sink->text();
        return true;
    } catch (const web::http::http_exception& failure) {
        error = failure.what();
        if (error.find("SSL") != std::string::npos) {
            const char* reason
                = ERR_reason_error_string(static_cast<unsigned long>(failure.error_code().value()));
            if (reason)
                error += std::string(": ") + reason;
        }
    } catch (const pplx::task_canceled&) {
        error = "cancelled";
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "unknown failure";
    }
    if (cancel && cancel->expired())
        error = "no whole reply within the time-out (" + error + ")";
    return false;
}
