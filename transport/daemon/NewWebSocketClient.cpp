// The only translation unit of veskTransport that includes cpprestsdk.
#include "transport/daemon/NewWebSocketClient.h"

#include "common/HttpLibraryPool.h"
#include "common/Logger.h"

#include <cpprest/version.h>
#include <cpprest/ws_client.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <thread>

using web::websockets::client::websocket_callback_client;
using web::websockets::client::websocket_client_config;
using web::websockets::client::websocket_close_status;
using web::websockets::client::websocket_exception;
using web::websockets::client::websocket_incoming_message;
using web::websockets::client::websocket_message_type;
using web::websockets::client::websocket_outgoing_message;

namespace {

// One connection at a time: its close handler and the continuations of its
// sends run in the pool, and the close handler waits there for the
// connection's own network thread to end.
const size_t kPoolThreads = 4;

// What the library's callbacks reach: the owner, until it goes away.
struct Link {
    // Held while an operation of the owner runs, so clearing the owner waits for a running
    // callback to return. An operation must not call stopCallbacks itself: the mutex is not
    // recursive.
    std::mutex mutex;
    NewWebSocketClient* owner = nullptr;
};

// The node must speak TLS 1.2 or above and present a certificate for the
// host of the URI (a name or an address), checked by OpenSSL during the
// handshake, before anything is sent.
void requireHost(boost::asio::ssl::context& context, const std::string& host)
{
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context.native_handle());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // OpenSSL parses an IPv6 address only without the square brackets it has in a URI, so a pair
    // around the host is cut off first.
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    // A text that parses as an address is checked against the certificate's IP entries. Any other
    // text makes this call fail and is then checked as a host name.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, bare.c_str()) != 1)
        X509_VERIFY_PARAM_set1_host(param, bare.c_str(), 0);
}

} // namespace

struct NewWebSocketClient::Impl {
    std::shared_ptr<Link> link = std::make_shared<Link>();
    // Guards the pointer below, not the client: callers copy the pointer under the lock and use
    // the copy outside it, which also keeps the client alive for the length of their call.
    std::mutex clientMutex;
    std::shared_ptr<websocket_callback_client> client;
};

NewWebSocketClient::NewWebSocketClient()
    : _impl(std::make_unique<Impl>())
{
    HttpLibraryPool::start(kPoolThreads);
    _impl->link->owner = this;
    // Packs the version into one number: major 1, minor 2, revision 3 would give 10000 + 200 + 3 =
    // 10203.
    VESK_LOG_INFO("cpprestsdk [%d]\n",
        CPPREST_VERSION_MAJOR * 10000 + CPPREST_VERSION_MINOR * 100 + CPPREST_VERSION_REVISION);
}

// Callbacks end first, yet a subclass is already destroyed when this body runs. A subclass that
// overrides the operations therefore has to call stopCallbacks at the start of its own destructor.
NewWebSocketClient::~NewWebSocketClient()
{
    VESK_LOG_INFO("NewWebSocket destructor BEGIN.\n");
    stopCallbacks();
    _abort = true;
    if (_connected)
        disconnect();
    // Swapped out under the lock and released outside it, so this teardown of the client does not
    // run with clientMutex held.
    std::shared_ptr<websocket_callback_client> client;
    {
        std::lock_guard<std::mutex> lock(_impl->clientMutex);
        client.swap(_impl->client);
    }
    client.reset();
    VESK_LOG_INFO("NewWebSocket destructor STOP.\n");
}

void NewWebSocketClient::stopCallbacks()
{
    std::lock_guard<std::mutex> lock(_impl->link->mutex);
    _impl->link->owner = nullptr;
}

// Builds a new client, opens it and waits for the result on the calling thread. _connectMutex
// keeps this from overlapping another connect or a disconnect, so a second caller waits for the
// first to finish.
int NewWebSocketClient::connect(const std::string& uri)
{
    std::lock_guard<std::mutex> serial(_connectMutex);
    // The URI is not compared: while connected, a call with a different one also returns 0 and
    // changes nothing.
    if (_connected)
        return 0;
    _uri = uri;
    std::shared_ptr<Link> link = _impl->link;
    auto fail = [&](int code) {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->owner)
            link->owner->hasError(code);
        return -1;
    };
    std::shared_ptr<websocket_callback_client> client;
    pplx::task<void> opening;
    try {
        web::uri parsed(uri);
        const std::string host = parsed.host();
        websocket_client_config config;
        config.set_validate_certificates(true);
        config.set_ssl_context_callback(
            [host](boost::asio::ssl::context& context) { requireHost(context, host); });
        client = std::make_shared<websocket_callback_client>(config);
        // The handlers capture the link and not this: a client that still delivers after the owner
        // is gone finds a null owner and drops the event.
        client->set_message_handler([link](const websocket_incoming_message& message) {
            if (message.message_type() == websocket_message_type::close) {
                VESK_LOG_INFO("handle_incoming_msg_cb::close\n");
                return;
            }
            if (message.message_type() != websocket_message_type::text_message
                && message.message_type() != websocket_message_type::binary_message) {
                VESK_LOG_INFO(" handle_incoming_msg_cb type= %d", static_cast<int>(message.message_type()));
                return;
            }
            // The limit itself passes: 262144 bytes are delivered, 262145 are dropped.
            if (message.length() > kMaxFrameBytes) {
                VESK_LOG_ERROR("frame of %zu bytes dropped\n", message.length());
                return;
            }
            // A binary frame's payload is taken as text too: the library's
            // extract_string refuses binary messages. The whole body is
            // there already, so the copy never waits.
            std::string text(message.length(), '\0');
            try {
                // scopy returns the number of bytes it copied. The resize trims the zero padding
                // after a short read, so 90 of 100 bytes leave a text of 90.
                text.resize(
                    message.body().streambuf().scopy(reinterpret_cast<uint8_t*>(&text[0]), text.size()));
            } catch (const std::exception& error) {
                VESK_LOG_ERROR("frame not read: %s\n", error.what());
                return;
            }
            std::lock_guard<std::mutex> lock(link->mutex);
            if (link->owner)
                link->owner->onMessage(text);
        });
        client->set_close_handler(
            [link](websocket_close_status, const utility::string_t&, const std::error_code& error) {
                std::lock_guard<std::mutex> lock(link->mutex);
                if (!link->owner)
                    return;
                // A code whose message is "Success" is not passed on as an error. A real error is
                // reported before onClose, so the owner knows the cause when the close arrives.
                if (error && error.message() != "Success")
                    link->owner->hasError(error.value());
                // _connected is left as it is here; a subclass can clear it with markDisconnected.
                link->owner->onClose();
            });
        {
            std::lock_guard<std::mutex> lock(_impl->clientMutex);
            _impl->client = client;
        }
        opening = client->connect(parsed);
    } catch (const websocket_exception& error) {
        VESK_LOG_INFO("connect::Error:[%s]\n", error.what());
        return fail(error.error_code().value());
    } catch (const std::exception&) {
        VESK_LOG_INFO("connect::Error:22]\n");
        return fail(kInvalidUri);
    }
    // Waits in slices, so that a stop does not wait for a silent node.
    while (!opening.is_done()) {
        // An abort returns without calling hasError, and the flag stays set for the life of the
        // object.
        if (_abort) {
            VESK_LOG_INFO("connect::aborted\n");
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    try {
        // The task is done, so this does not block; it rethrows whatever made the opening fail.
        opening.get();
    } catch (const websocket_exception& error) {
        VESK_LOG_INFO("connect::Error:[%s]\n", error.what());
        std::printf("connect() error: %s\n", error.what());
        std::fflush(stdout);
        // Zero would read as no error, so hasError gets -1 in its place.
        return fail(error.error_code().value() ? error.error_code().value() : -1);
    } catch (const std::exception& error) {
        VESK_LOG_INFO("connect::Error:[%s]\n", error.what());
        return fail(kInvalidUri);
    }
    // Set last: on a first connect, send and disconnect refuse with -1 until here, although the
    // client is already stored.
    _connected = true;
    return 0;
}

int NewWebSocketClient::send(const std::string& text)
{
    std::shared_ptr<websocket_callback_client> client;
    {
        std::lock_guard<std::mutex> lock(_impl->clientMutex);
        client = _impl->client;
    }
    if (!_connected || !client)
        return -1;
    try {
        websocket_outgoing_message message;
        message.set_utf8_message(text);
        // Not waited for: the sender never blocks on the network. A failed
        // write shows as an error on the connection.
        client->send(message).then([](pplx::task<void> done) {
            // Takes the result so that a failure counts as observed; the task library ends the
            // process over an exception that nobody collected.
            try {
                done.get();
            } catch (const std::exception& error) {
                VESK_LOG_ERROR("send failed: %s\n", error.what());
            }
        });
    } catch (const websocket_exception& error) {
        std::printf("%s\n", error.what());
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

int NewWebSocketClient::disconnect()
{
    std::lock_guard<std::mutex> serial(_connectMutex);
    VESK_LOG_INFO("disconnect::Closing.\n");
    std::shared_ptr<websocket_callback_client> client;
    {
        std::lock_guard<std::mutex> lock(_impl->clientMutex);
        client = _impl->client;
    }
    if (!_connected || !client)
        return -1;
    try {
        client->close(websocket_close_status::normal, "Client disconnecting").wait();
    } catch (const websocket_exception& error) {
        std::printf("%s\n", error.what());
        std::fflush(stdout);
        return error.error_code().value();
    }
    VESK_LOG_INFO("disconnect::Finished closing.\n");
    // Cleared only after the close has finished; a repeated call then returns -1.
    _connected = false;
    VESK_LOG_INFO("disconnect::Finished disconnect().\n");
    return 0;
}
