/*
 * Runs a TLS client session over a socket that the caller has connected and still owns. The
 * constructor prepares the context, createNewSession performs the handshake and makes the socket
 * non-blocking, and from then on write and read try OpenSSL calls that return at once. _lock is
 * taken for each such try and released before a wait on the socket, so a stalled writer does not
 * keep the reader out. The first fatal error sets _failed, after which reads, writes and the
 * closing alert are given up without touching the session.
 */
#include "transport/websocket/SSLClient.h"

#include "common/Logger.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const int kReadSize = 1480;

// OpenSSL writes to the socket with write(): a peer that has gone would
// raise SIGPIPE. The signal is held back in this thread for the call and a
// SIGPIPE it caused is taken off again.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigemptyset(&_pipe);
        sigaddset(&_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &_pipe, &_old);
        sigset_t pending;
        sigpending(&pending);
        // Read after blocking, so that a SIGPIPE already waiting before the call is recognised and
        // left for whoever it was meant for.
        _pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard()
    {
        if (!_pendingBefore) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                // A zero timeout takes the pending signal without waiting; an interrupted call is
                // tried again.
                timespec none {};
                while (sigtimedwait(&_pipe, nullptr, &none) < 0 && errno == EINTR) { }
            }
        }
        // The old mask comes back last: unblocking earlier would deliver the SIGPIPE before it is
        // taken off.
        pthread_sigmask(SIG_SETMASK, &_old, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t _pipe;
    sigset_t _old;
    bool _pendingBefore = false;
};

bool isAddress(const std::string& host)
{
    // Sixteen bytes, enough for the result of either address family.
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

SSLClient::SSLClient()
{
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    _context = SSL_CTX_new(TLS_client_method());
    if (!_context) {
        ERR_print_errors_fp(stderr);
        std::abort();
    }
    // Equal lower and upper limits pin the protocol to TLS 1.2.
    SSL_CTX_set_min_proto_version(_context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(_context, TLS1_2_VERSION);
    SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(_context);
    // A long text goes out in parts, each as soon as the socket takes it.
    SSL_CTX_set_mode(_context, SSL_MODE_ENABLE_PARTIAL_WRITE);
}

SSLClient::~SSLClient()
{
    // This may still write the closing alert, so the object must go before its socket is closed;
    // otherwise the alert could reach a reused descriptor.
    shutdown();
    SSL_free(_session);
    SSL_CTX_free(_context);
}

bool SSLClient::waitSocket(int events, int millis, int wakeFd) const
{
    // Without a wakeFd only the first entry is polled and the second keeps its zero revents. A
    // negative millis becomes 0, one look without waiting, where poll itself would wait for good.
    pollfd entries[] = { { _fd, static_cast<short>(events), 0 }, { wakeFd, POLLIN, 0 } };
    int ready;
    do
        ready = ::poll(entries, wakeFd < 0 ? 1 : 2, millis < 0 ? 0 : millis);
    while (ready < 0 && errno == EINTR);
    // An error or hang-up on the socket also counts as ready; the next SSL call then reports it.
    return ready > 0 && entries[1].revents == 0;
}

void SSLClient::shutdown()
{
    std::lock_guard<std::mutex> hold(_lock);
    // OpenSSL does not allow SSL_shutdown after a fatal error on the session.
    if (!_session || _failed)
        return;
    // One try: a peer that takes nothing more does not get it.
    ERR_clear_error();
    SigpipeGuard guard;
    SSL_shutdown(_session);
}

bool SSLClient::createNewSession(int fd, const std::string& host, int timeoutMillis, int wakeFd)
{
    // Held through the whole handshake, waits included: a shutdown from another thread has to
    // wait, and wakeFd is the way to cut that short.
    std::lock_guard<std::mutex> hold(_lock);
    _fd = fd;
    _timeoutMillis = timeoutMillis;
    _session = SSL_new(_context);
    // An empty host is refused because there would be no name to check the certificate against.
    // Non-blocking mode makes SSL_connect return and ask for a wait instead of blocking inside
    // OpenSSL.
    bool ready = _session && !host.empty() && SSL_set_fd(_session, fd) == 1
        && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    // An address is matched against the certificate's IP entries. It gets no server name
    // extension, which carries DNS names only.
    if (ready && isAddress(host)) {
        ready = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(_session), host.c_str()) == 1;
    } else if (ready) {
        ready = SSL_set1_host(_session, host.c_str()) == 1
            && SSL_set_tlsext_host_name(_session, const_cast<char*>(host.c_str())) == 1;
    }
    while (ready) {
        // SSL_get_error also looks at this thread's error queue, so an old entry left there could
        // be taken for a failure of this call.
        ERR_clear_error();
        int result;
        {
            SigpipeGuard guard;
            result = SSL_connect(_session);
        }
        if (result == 1) {
            VESK_LOG_INFO("SSLClient createNewSession successed\n");
            return true;
        }
        int error = SSL_get_error(_session, result);
        if (error == SSL_ERROR_WANT_READ)
            ready = waitSocket(POLLIN, timeoutMillis, wakeFd);
        else if (error == SSL_ERROR_WANT_WRITE)
            ready = waitSocket(POLLOUT, timeoutMillis, wakeFd);
        else
            ready = false;
    }
    // Read only to log the reason; the handshake has already failed by here.
    long verify = _session ? SSL_get_verify_result(_session) : X509_V_OK;
    if (verify != X509_V_OK)
        VESK_LOG_ERROR("SSLClient certificate refused: %s\n", X509_verify_cert_error_string(verify));
    VESK_LOG_ERROR("SSLClient createNewSession failed\n");
    _failed = true;
    return false;
}

bool SSLClient::write(const std::string& text, int& count)
{
    if (_failed)
        return false;
    // OpenSSL leaves a write of zero bytes undefined. count keeps the caller's value here.
    if (text.empty())
        return true;
    if (!_session) {
        std::printf("SSL: handler is NULL");
        return false;
    }
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_timeoutMillis);
    while (done < text.size()) {
        int result;
        int error;
        {
            std::lock_guard<std::mutex> hold(_lock);
            ERR_clear_error();
            SigpipeGuard guard;
            // After a "want" result OpenSSL expects the same bytes again, which holds because done
            // moves only on success. With 40000 bytes, a first result of 16384 makes the next call
            // offer the remaining 23616.
            result = SSL_write(_session, text.data() + done, static_cast<int>(text.size() - done));
            // Asked under the same lock, before another thread's call can change the session's
            // state.
            error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(_session, result);
        }
        if (result > 0) {
            done += static_cast<size_t>(result);
            // Progress restarts the clock: the limit is on a stall, not on the whole text.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_timeoutMillis);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)) {
            _failed = true;
            printError(error);
            return false;
        }
        // The socket is full: wait for room. A write that needs the peer's
        // bytes first retries shortly, as the reading thread may take them.
        if (error == SSL_ERROR_WANT_WRITE)
            waitSocket(POLLOUT, static_cast<int>(left.count()));
        else
            waitSocket(POLLIN, 10);
    }
    count = static_cast<int>(done);
    return true;
}

int SSLClient::read(std::string& out, int& count)
{
    out.clear();
    count = 0;
    if (_failed)
        return -1;
    if (!_session) {
        std::printf("SSL: handler is NULL");
        return -1;
    }
    char buffer[kReadSize];
    int result;
    int error;
    {
        std::lock_guard<std::mutex> hold(_lock);
        ERR_clear_error();
        SigpipeGuard guard;
        result = SSL_read(_session, buffer, sizeof(buffer));
        error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(_session, result);
    }
    if (result > 0) {
        out.assign(buffer, static_cast<size_t>(result));
        count = result;
        return 1;
    }
    // Also the normal answer when part of a record has arrived: the caller waits for the socket
    // and reads again.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return 0;
    // An orderly end by the peer lands here too, so later writes are refused as well.
    _failed = true;
    printError(error);
    return -1;
}

bool SSLClient::hasPending()
{
    // Bytes already decrypted no longer make the socket readable, so readChunk asks here before it
    // polls. After one read of 1480 from a record of 4000 bytes, 2520 are still held by OpenSSL.
    std::lock_guard<std::mutex> hold(_lock);
    return _session && SSL_pending(_session) > 0;
}
