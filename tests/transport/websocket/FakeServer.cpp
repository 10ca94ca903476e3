/*
 * Plays the server side of a WebSocket connection on a loopback port, plain or over TLS, for one
 * client. The constructor opens the port and starts a thread that accepts that client and does the
 * TLS handshake. connected() joins the thread, and sending and receiving pass through it before
 * they touch the socket. Received bytes gather in one buffer, from which the request and the
 * frames are cut in order, so bytes that arrive early are kept for the next read.
 */
#include "FakeServer.h"

#include "transport/websocket/webSocketClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

// Bounds each wait for the client. The receive timeout below divides it by 1000, so a value under
// 1000 would become 0 seconds, which means no timeout at all.
const int kWaitMillis = 20000;

// True also when the client has hung up, since poll() reports that too; the read that follows then
// sees the end. A signal restarts the wait with its full length.
bool waitReadable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    int ready;
    do
        ready = ::poll(&entry, 1, kWaitMillis);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

// When this returns, the port is listening and known, so a client may connect at once, even before
// the thread reaches accept. Any setup step that fails throws.
FakeServer::FakeServer(const Tls* tls)
{
    // A write to a client that has gone fails instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is zero, so the system picks a free one and getsockname() reads it
    // back. That lets several servers run side by side.
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(_listener, 4) != 0
        || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("fake server: no loopback port");
    _port = ntohs(address.sin_port);
    if (tls) {
        _context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(_context, tls->certFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(_context, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("fake server: certificate not loaded");
        // Equal minimum and maximum pin the server to a single protocol version; 0 leaves the
        // library's range.
        if (tls->version != 0
            && (SSL_CTX_set_min_proto_version(_context, tls->version) != 1
                || SSL_CTX_set_max_proto_version(_context, tls->version) != 1))
            throw std::runtime_error("fake server: protocol version not set");
        // This list governs TLS 1.2 and below; OpenSSL configures the TLS 1.3 suites separately.
        if (!tls->ciphers.empty() && SSL_CTX_set_cipher_list(_context, tls->ciphers.c_str()) != 1)
            throw std::runtime_error("fake server: ciphers not set");
        // Set before the thread exists, so it needs no lock here.
        _held = tls->held;
    }
    // The thread writes _fd, _session, _ok and _serverName without the lock. Other code may read
    // them only after the join in connected() or in the destructor.
    _acceptor = std::thread([this] {
        if (!waitReadable(_listener))
            return;
        _fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (_fd < 0)
            return;
        {
            // Announces the TCP connection, then stops before the handshake for as long as _held
            // is set. The wait gives up the lock, so tcpAccepted() and releaseHandshake() can get
            // in.
            std::unique_lock<std::mutex> hold(_lock);
            _tcp = true;
            _changed.notify_all();
            _changed.wait(hold, [this] { return !_held; });
        }
        // 20000 / 1000 gives 20 seconds. It also bounds the reads inside SSL_accept(), so a client
        // that falls silent cannot block the join for ever.
        timeval limit { kWaitMillis / 1000, 0 };
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        if (!_context) {
            _ok = true;
            return;
        }
        _session = SSL_new(_context);
        SSL_set_fd(_session, _fd);
        _ok = SSL_accept(_session) == 1;
        // Null when the client named no host, which is stored as an empty name.
        const char* name = SSL_get_servername(_session, TLSEXT_NAMETYPE_host_name);
        _serverName = name ? name : "";
    });
}

// The order matters. A held handshake is released and the listener shut down first, so that a
// thread still waiting for a client wakes up and can be joined. Only then are the connection, the
// listener and the context released, because the thread uses all three.
FakeServer::~FakeServer()
{
    releaseHandshake();
    if (_acceptor.joinable()) {
        ::shutdown(_listener, SHUT_RDWR);
        _acceptor.join();
    }
    drop();
    ::close(_listener);
    SSL_CTX_free(_context);
}

// Blocks until the accept and any handshake are over; later calls just return the stored result.
// While the handshake is held it waits for releaseHandshake(), so a test that holds it must use
// tcpAccepted() first. Two threads must not call it at once, as both could try to join.
bool FakeServer::connected()
{
    if (_acceptor.joinable())
        _acceptor.join();
    return _ok;
}

bool FakeServer::tcpAccepted()
{
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, std::chrono::milliseconds(kWaitMillis), [this] { return _tcp; });
}

void FakeServer::releaseHandshake()
{
    std::lock_guard<std::mutex> hold(_lock);
    _held = false;
    _changed.notify_all();
}

// SSL_free() sends no close_notify, so a TLS client sees the connection cut off without a proper
// end. Resetting both members makes a second call, such as the destructor's, do nothing.
void FakeServer::drop()
{
    if (_session) {
        SSL_free(_session);
        _session = nullptr;
    }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

bool FakeServer::send(const std::string& bytes)
{
    if (!connected())
        return false;
    size_t done = 0;
    // One call may take only part of the bytes, so the loop goes on from where it stopped.
    while (done < bytes.size()) {
        ssize_t sent = _session
            ? SSL_write(_session, bytes.data() + done, static_cast<int>(bytes.size() - done))
            : ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Fills the connection while the client does not read, and returns how many bytes the system took
// before there was no room for the quiet time. It works on plain connections only and returns 0
// over TLS.
size_t FakeServer::sendUntilStalled(const std::string& bytes, std::chrono::milliseconds quiet)
{
    if (!connected() || _session)
        return 0;
    size_t done = 0;
    while (done < bytes.size()) {
        pollfd entry { _fd, POLLOUT, 0 };
        int ready;
        do
            ready = ::poll(&entry, 1, static_cast<int>(quiet.count()));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            break;
        // Without MSG_DONTWAIT, send() would block until the whole remainder fitted, although
        // poll() promised only some room, and the stall would not be noticed.
        ssize_t sent = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return done;
}

// Appends what one read delivers and returns 1. 0 means the connection ended; -1 means there was
// none, nothing came in time, or a plain read failed.
int FakeServer::readSome(std::string& out)
{
    if (!connected())
        return -1;
    // Bytes that OpenSSL has already decrypted are invisible to poll(). Without the SSL_pending()
    // test this could wait 20 seconds for data that is already here.
    if (!(_session && SSL_pending(_session) > 0) && !waitReadable(_fd))
        return -1;
    char chunk[16384];
    ssize_t got = _session ? SSL_read(_session, chunk, sizeof(chunk)) : ::read(_fd, chunk, sizeof(chunk));
    // Tells a TLS end announced by close_notify from one where the connection was simply cut.
    if (got <= 0 && _session)
        _closeNotified = SSL_get_error(_session, static_cast<int>(got)) == SSL_ERROR_ZERO_RETURN;
    // Over TLS every failed read counts as the end, with _closeNotified holding the difference.
    if (got <= 0)
        return got == 0 || _session ? 0 : -1;
    out.append(chunk, static_cast<size_t>(got));
    return 1;
}

// Takes exactly n bytes and leaves the surplus for the next call. If the connection ends first,
// the bytes that did arrive stay in the buffer. For n = 0 it succeeds without touching the socket.
bool FakeServer::read(size_t n, std::string& bytes)
{
    while (_buffer.size() < n)
        if (readSome(_buffer) != 1)
            return false;
    bytes = _buffer.substr(0, n);
    _buffer.erase(0, n);
    return true;
}

bool FakeServer::readRequest(std::string& request)
{
    size_t end;
    while ((end = _buffer.find("\r\n\r\n")) == std::string::npos)
        if (readSome(_buffer) != 1)
            return false;
    // The four bytes of the blank line belong to the request; anything after them stays buffered
    // as the first frame data.
    request = _buffer.substr(0, end + 4);
    _buffer.erase(0, end + 4);
    return true;
}

std::string FakeServer::upgradeReply(const std::string& request)
{
    const std::string field = "Sec-WebSocket-Key: ";
    size_t at = request.find(field);
    // A request without the field gets an answer computed from an empty key. Otherwise the key
    // runs to the end of its line, which exists because readRequest() returns only requests that
    // end in CRLF.
    std::string key = at == std::string::npos
        ? std::string()
        : request.substr(at + field.size(), request.find("\r\n", at) - at - field.size());
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: "
        + webSocketClient::acceptValue(key) + "\r\n\r\n";
}

bool FakeServer::acceptUpgrade()
{
    std::string request;
    return readRequest(request) && send(upgradeReply(request));
}

bool FakeServer::readFrame(Frame& frame)
{
    std::string head;
    if (!read(2, head))
        return false;
    auto byte = [](const std::string& text, size_t i) { return static_cast<unsigned char>(text[i]); };
    frame.fin = (byte(head, 0) & 0x80) != 0;
    frame.opcode = byte(head, 0) & 0x0F;
    frame.masked = (byte(head, 1) & 0x80) != 0;
    uint64_t length = byte(head, 1) & 0x7F;
    // 126 and 127 are markers for a length in the next two or eight bytes; smaller values are the
    // length itself.
    frame.lengthBytes = length == 126 ? 2 : length == 127 ? 8 : 0;
    std::string extension;
    if (frame.lengthBytes && !read(static_cast<size_t>(frame.lengthBytes), extension))
        return false;
    // The marker must not count towards the length. The bytes 01 2C then build up as (1 << 8) |
    // 0x2C = 300, high byte first.
    if (frame.lengthBytes)
        length = 0;
    for (size_t i = 0; i < extension.size(); ++i)
        length = (length << 8) | byte(extension, i);
    frame.key.clear();
    if (frame.masked && !read(4, frame.key))
        return false;
    if (!read(static_cast<size_t>(length), frame.payload))
        return false;
    // The payload is unmasked in place, while the key stays in the frame for a test to inspect.
    if (frame.masked)
        for (size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ frame.key[i % 4]);
    return true;
}

// True only if the client closed and sent nothing more. Bytes still in the buffer make it false at
// once, and bytes that arrive now are read and dropped.
bool FakeServer::readEnd()
{
    if (!_buffer.empty())
        return false;
    std::string rest;
    return readSome(rest) == 0;
}

// Hands over everything received, including what was buffered before, even when it returns false
// because the wait ran out.
bool FakeServer::readToEnd(std::string& bytes)
{
    int result;
    while ((result = readSome(_buffer)) == 1) { }
    bytes.swap(_buffer);
    _buffer.clear();
    return result == 0;
}

// Builds a frame without a mask and does not check the rules for the opcode, so tests can make
// forbidden ones such as a ping of 126 bytes. A payload of 300 bytes gets the length part 126, 01,
// 2C.
std::string FakeServer::frame(int opcode, const std::string& payload, bool fin)
{
    std::string out;
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    const uint64_t length = payload.size();
    if (length < 126) {
        out.push_back(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        out.push_back(126);
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(length & 0xFF));
    } else {
        out.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return out + payload;
}
