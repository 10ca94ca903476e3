#include "transport/websocket/webSocketClient.h"

#include "common/Logger.h"
#include "common/UrlParts.h"
#include "common/VeskEnvironment.h"
#include "transport/websocket/DataFraming.h"
#include "transport/websocket/SSLClient.h"
#include "transport/websocket/httpRequest.h"
#include "transport/websocket/httpResponse.h"
#include "transport/websocket/webSocketClientRecv.h"
#include "transport/websocket/webSocketClientSend.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <sstream>
#include <strings.h>
#include <thread>

namespace {

const int kReceiveTimeout = 5000;
const int kQueueWait = 5000;
// The whole handshake reply must have come by then.
const int kHandshakeWait = 10000;
// A handshake reply longer than this is refused.
const size_t kMaxReplyHead = 16384;

// A comma-separated field value holds the token, in any case.
bool hasToken(const std::string& value, const char* token)
{
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        const size_t first = item.find_first_not_of(" \t");
        const size_t last = item.find_last_not_of(" \t");
        if (first != std::string::npos
            && strcasecmp(item.substr(first, last - first + 1).c_str(), token) == 0)
            return true;
    }
    return false;
}

// A field value that names something: an extension or a subprotocol.
bool namesSomething(const std::string& value)
{
    return value.find_first_not_of(" \t,") != std::string::npos;
}

// The code, high byte first, and the reason.
std::string closePayload(int code, const std::string& reason)
{
    std::string payload;
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xFF));
    return payload + reason;
}

std::string base64(const unsigned char* bytes, size_t length)
{
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes, static_cast<int>(length));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

} // namespace

// Chunks from the receive thread and sentinels, for the client's own thread.
struct webSocketClient::MessageQueue {
    std::mutex lock;
    std::condition_variable ready;
    // The receive thread waits here while MAX_QUEUED bytes wait.
    std::condition_variable room;
    bool closing = false;
    // Set by a worker whose read or write failed.
    bool ended = false;
    // Cleared once the client's own thread takes no more chunks.
    bool taking = true;
    size_t bytes = 0;
    std::deque<std::string> chunks;
};

webSocketClient::webSocketClient()
    : _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

webSocketClient::~webSocketClient()
{
    closeConnection();
    _ssl.reset();
    if (_queueCreated) {
        {
            std::lock_guard<std::mutex> hold(_messages->lock);
            _messages->closing = true;
        }
        _messages->ready.notify_all();
    }
    if (_wake >= 0)
        ::close(_wake);
    VESK_LOG_INFO("webSocketClient Destructor\n");
}

void webSocketClient::onMessage(const std::string&) { }

void webSocketClient::onClose(int) { }

bool webSocketClient::setUrl(const std::string& url)
{
    UrlParts parts = UrlParts::parse(url);
    _port = parts.port;
    _path = parts.path.empty() ? "/" : parts.path;
    _host = parts.host;
    if (url.find("wss://") != std::string::npos)
        _tls = true;
    return parts.valid;
}

void webSocketClient::setSecurePort(int port)
{
    _port = port;
    _tls = true;
}

std::string webSocketClient::acceptValue(const std::string& key)
{
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64(digest, sizeof(digest));
}

int webSocketClient::start()
{
    if (_queueCreated)
        return _running ? 0 : 1;
    setReceiveTimeout(kReceiveTimeout);
    _queueCreated = true;
    _messages = std::make_unique<MessageQueue>();
    // A close wakes the waits for the connection and the TLS handshake.
    if (connect() < 1) {
        VESK_LOG_ERROR("Couldn't connect to web socket server\n");
        return failStart(1);
    }
    _state = 101;
    if (_tls) {
        VESK_LOG_INFO("createNewSession socketHandle=[%d]\n", _socketHandle);
        if (!_ssl->createNewSession(_socketHandle, _host,
                static_cast<int>(VeskEnvironment::scaledMillis(kReceiveTimeout)), _wake)) {
            VESK_LOG_ERROR("webSocketClient TLS session failed\n");
            return failStart(2);
        }
    }
    VESK_LOG_INFO("start webSocketClientRecv and webSocketClientSend\n");
    // A closer that comes later finds the client's own thread started and
    // ends it; one that came before is seen here.
    std::lock_guard<std::mutex> hold(_closeLock);
    if (_closing)
        return failStart(1);
    // Reads fail while _running is clear: set before the first read.
    _running = true;
    _active = true;
    {
        std::lock_guard<std::mutex> hold(_workerLock);
        if (!_send)
            _send = std::make_unique<webSocketClientSend>(this);
        if (!_recv)
            _recv = std::make_unique<webSocketClientRecv>(this);
        _recv->resume();
    }
    // Queued before any text a caller sends from now on.
    createHandshake();
    _threadStarted = Thread::start() == 1;
    if (!_threadStarted) {
        _running = false;
        _active = false;
    }
    return 0;
}

int webSocketClient::failStart(int result)
{
    _closed = 1;
    // The session is gone before its socket: nothing writes to a reused
    // descriptor.
    _ssl.reset();
    closeSocket();
    return result;
}

int webSocketClient::connect()
{
    setRemotePort(_port);
    setHostName(_host);
    if (_tls)
        _ssl = std::make_unique<SSLClient>();
    if (open(_wake) < 1)
        return -1;
    // A write to a peer that reads nothing fails instead of blocking for good.
    long millis = VeskEnvironment::scaledMillis(kReceiveTimeout);
    timeval limit { millis / 1000, static_cast<suseconds_t>((millis % 1000) * 1000) };
    setsockopt(_socketHandle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // Each frame goes out at once.
    int on = 1;
    setsockopt(_socketHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return 1;
}

int webSocketClient::createHandshake()
{
    std::lock_guard<std::mutex> hold(_workerLock);
    if (!_send)
        return 1;
    unsigned char nonce[16];
    if (RAND_bytes(nonce, sizeof(nonce)) != 1)
        return 1;
    _handshakeKey = base64(nonce, sizeof(nonce));
    httpRequest request { httpRequest::Upgrade {} };
    request.setUri(_path);
    request.setHost(_host);
    request.setSecWebSocketKey(_handshakeKey);
    request.setSecWebSocketVersion("13");
    _send->send(request.toString());
    return 0;
}

bool webSocketClient::processHttp(const std::string& reply, std::string& rest)
{
    httpResponse response;
    response.parse(reply);
    VESK_LOG_INFO("status of http code =%s\n", response.getStatusCode().c_str());
    // An upgrade is an HTTP/1.1 reply.
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || response.getStatusCode() != "101")
        return false;
    // Field names are matched without regard to case.
    std::string accept;
    bool upgrade = false;
    bool connection = false;
    for (const auto& [name, value] : response.fields()) {
        if (strcasecmp(name.c_str(), "Sec-WebSocket-Accept") == 0)
            accept = value;
        else if (strcasecmp(name.c_str(), "Upgrade") == 0)
            upgrade = strcasecmp(value.c_str(), "websocket") == 0;
        else if (strcasecmp(name.c_str(), "Connection") == 0)
            connection = hasToken(value, "upgrade");
        // The request asks for no extension and no subprotocol.
        else if ((strcasecmp(name.c_str(), "Sec-WebSocket-Extensions") == 0
                     || strcasecmp(name.c_str(), "Sec-WebSocket-Protocol") == 0)
            && namesSomething(value)) {
            VESK_LOG_ERROR("webSocketClient handshake refused: %s not asked for\n", name.c_str());
            return false;
        }
    }
    if (!upgrade || !connection) {
        VESK_LOG_ERROR(
            "webSocketClient handshake refused: no \"Upgrade: websocket\" or \"Connection: Upgrade\"\n");
        return false;
    }
    if (accept != acceptValue(_handshakeKey)) {
        VESK_LOG_ERROR("webSocketClient handshake refused: Sec-WebSocket-Accept does not match\n");
        return false;
    }
    // A 101 has no body, whatever its fields say: frames follow its head.
    rest = response.getBody();
    return true;
}

int webSocketClient::sendText(const std::string& text)
{
    DataFraming frame;
    frame.setType(DataFraming::TEXT);
    frame.setFin(true);
    frame.setMask(true);
    frame.setPayload(text);
    std::string bytes;
    std::lock_guard<std::mutex> hold(_workerLock);
    if (!_send)
        return 4;
    if (!frame.encode(bytes))
        return 5;
    if (_open)
        _send->send(bytes);
    else
        _early.push_back(std::move(bytes));
    return 5;
}

void webSocketClient::queueRaw(const std::string& bytes)
{
    std::lock_guard<std::mutex> hold(_workerLock);
    if (_send && _closed != 1)
        _send->send(bytes);
}

// Every frame to the server is masked, the empty pong too.
int webSocketClient::sendPong(const std::string& payload)
{
    DataFraming frame;
    frame.setType(DataFraming::PONG);
    frame.setFin(true);
    frame.setMask(true);
    frame.setPayload(payload);
    std::string bytes;
    if (!frame.encode(bytes))
        return 4;
    std::lock_guard<std::mutex> hold(_workerLock);
    if (!_send)
        return 4;
    _send->send(bytes);
    return 5;
}

void webSocketClient::closeConnection()
{
    if (!_closing.exchange(true)) {
        const uint64_t one = 1;
        if (_wake >= 0 && ::write(_wake, &one, sizeof(one)) < 0)
            VESK_LOG_ERROR("webSocketClient: close not signalled\n");
    }
    _running = false;
    const std::string payload = closePayload(CLOSE_NORMAL, "close websocket");
    // From a callback: the client's own thread ends after it, unjoined here.
    if (_ownThread.load() == std::this_thread::get_id()) {
        endConnection(&payload);
        return;
    }
    // One caller joins the client's own thread; the others wait for it.
    std::lock_guard<std::mutex> hold(_closeLock);
    endConnection(&payload);
    if (!_threadStarted)
        return;
    // The client's own thread ends after the callback it may be in.
    stopTakingChunks();
    join();
    _threadStarted = false;
}

void webSocketClient::endConnection(const std::string* closePayload)
{
    std::lock_guard<std::mutex> hold(_workerLock);
    if (!_send && !_recv)
        return;
    std::string frame;
    // Nothing but the handshake goes out before the server's reply, and
    // nothing more onto a connection whose read or write has failed.
    if (closePayload && _open && _closed != 1) {
        VESK_LOG_INFO("Client will close the connection with Server\n");
        DataFraming close;
        close.setType(DataFraming::CLOSE);
        close.setFin(true);
        close.setMask(true);
        close.setPayload(*closePayload);
        close.encode(frame);
    } else {
        VESK_LOG_INFO("Client ends the connection without a close frame\n");
    }
    {
        // Texts the send thread still holds are dropped from now on.
        std::lock_guard<std::mutex> write(_writeLock);
        if (!frame.empty())
            writeLocked(frame);
        _writesEnded = true;
        // TLS ends with its own alert (unless the session has failed) before
        // the socket's end.
        if (_ssl)
            _ssl->shutdown();
        shutdownWrite();
    }
    // Wakes the receive thread from its wait on the socket or for room in
    // the queue.
    if (_socketHandle >= 0)
        ::shutdown(_socketHandle, SHUT_RD);
    stopTakingChunks();
    _recv.reset();
    _send.reset();
}

int webSocketClient::readChunk(std::string& bytes, int& count)
{
    bytes.clear();
    count = 0;
    if (_closed == 1 || !_running)
        return -1;
    int result;
    if (!_ssl) {
        result = receive(bytes, count);
    } else if (_ssl->hasPending()) {
        result = _ssl->read(bytes, count);
    } else {
        result
            = waitReadable(_socketHandle, static_cast<int>(VeskEnvironment::scaledMillis(_receiveTimeout)));
        if (result == 1)
            result = _ssl->read(bytes, count);
    }
    if (result < 0)
        _closed = 1;
    return result;
}

int webSocketClient::writeRaw(const std::string& bytes)
{
    std::lock_guard<std::mutex> hold(_writeLock);
    return _writesEnded ? 0 : writeLocked(bytes);
}

int webSocketClient::writeLocked(const std::string& bytes)
{
    if (_state != 101) {
        VESK_LOG_ERROR("Can't connect the Internet\n");
        return -1;
    }
    if (_closed == 1)
        return -1;
    int result;
    int count = 0;
    if (!_ssl)
        result = writeAll(bytes);
    else
        result = _ssl->write(bytes, count) ? count : -1;
    // The connection is dead: no later write waits on it.
    if (result < 0)
        _closed = 1;
    return result;
}

int webSocketClient::writeAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A send that waited the whole time-out returns what went out by
        // then, or fails when nothing did.
        ssize_t sent = ::send(_socketHandle, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent < 0 && errno == EINTR)
            continue;
        else
            return -1;
    }
    return static_cast<int>(done);
}

int webSocketClient::splitFrame(
    std::string& pending, const std::string& chunk, std::string& packet, int& kind, bool* fin, int* opcodeOut)
{
    pending += chunk;
    if (pending.size() < 2)
        return 2;
    DataFraming frame;
    int header = frame.decode(pending.data(), pending.size());
    // Frames from the server are never masked, and no extension is agreed.
    const int opcode = frame.getOpcode();
    if (frame.isMasked() || frame.hasReservedBits() || (opcode >= 3 && opcode <= 7) || opcode > 0xA) {
        VESK_LOG_ERROR("webSocketClient frame refused: opcode %d\n", opcode);
        return -1;
    }
    // Control frames come whole, with at most 125 bytes.
    const bool control = opcode >= 0x8;
    if (control && (!frame.getFin() || (static_cast<unsigned char>(pending[1]) & 0x7F) > 125)) {
        VESK_LOG_ERROR("webSocketClient frame refused: control frame in fragments or too long\n");
        return -1;
    }
    if (header == 0)
        return 2;
    if (frame.getPayloadLength() > MAX_PAYLOAD) {
        VESK_LOG_ERROR("webSocketClient frame refused: payload too long\n");
        return -2;
    }
    const size_t length = static_cast<size_t>(frame.getPayloadLength());
    VESK_LOG_INFO("size of packet =[%d]\n", static_cast<int>(length));
    if (pending.size() - static_cast<size_t>(header) < length)
        return 2;
    packet.assign(pending, static_cast<size_t>(header), length);
    pending.erase(0, static_cast<size_t>(header) + length);
    kind = frame.getType();
    if (fin)
        *fin = frame.getFin();
    if (opcodeOut)
        *opcodeOut = opcode;
    return 0;
}

bool webSocketClient::isUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (n - i <= more)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= more; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

int webSocketClient::checkClose(const std::string& payload)
{
    if (payload.empty())
        return 0;
    if (payload.size() < 2)
        return CLOSE_PROTOCOL_ERROR;
    const int code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
    // The defined codes that may go on the wire (not 1004 to 1006 nor
    // 1015), and those of libraries and applications.
    const bool sendable
        = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
    if (!sendable)
        return CLOSE_PROTOCOL_ERROR;
    return isUtf8(payload.substr(2)) ? 0 : CLOSE_INVALID_TEXT;
}

void webSocketClient::handleFrame(const std::string& packet, int kind)
{
    if (kind == DataFraming::PING)
        sendPong(packet);
    else if (kind == DataFraming::TEXT)
        onMessage(packet);
}

void webSocketClient::pushMessage(const std::string& message)
{
    if (!_messages)
        return;
    {
        std::lock_guard<std::mutex> hold(_messages->lock);
        _messages->chunks.push_back(message);
        _messages->bytes += message.size();
    }
    _messages->ready.notify_one();
}

bool webSocketClient::pushChunk(const std::string& chunk)
{
    if (!_messages)
        return false;
    {
        std::unique_lock<std::mutex> hold(_messages->lock);
        _messages->room.wait(hold, [&] { return !_messages->taking || _messages->bytes < MAX_QUEUED; });
        if (!_messages->taking)
            return false;
        _messages->chunks.push_back(chunk);
        _messages->bytes += chunk.size();
    }
    _messages->ready.notify_one();
    return true;
}

void webSocketClient::endMessages()
{
    if (!_messages)
        return;
    {
        std::lock_guard<std::mutex> hold(_messages->lock);
        _messages->ended = true;
    }
    _messages->ready.notify_all();
}

bool webSocketClient::messagesEnded()
{
    std::lock_guard<std::mutex> hold(_messages->lock);
    return _messages->ended && _messages->chunks.empty();
}

std::string webSocketClient::popMessage(bool bounded, long waitMillis)
{
    std::string chunk;
    {
        std::unique_lock<std::mutex> hold(_messages->lock);
        auto due = [&] {
            return _messages->closing || _messages->ended || !_messages->taking || !_messages->chunks.empty();
        };
        if (!bounded)
            _messages->ready.wait(hold, due);
        else if (!_messages->ready.wait_for(hold, std::chrono::milliseconds(std::max(waitMillis, 0L)), due))
            return std::string();
        if (_messages->chunks.empty())
            return std::string();
        chunk = std::move(_messages->chunks.front());
        _messages->chunks.pop_front();
        _messages->bytes -= chunk.size();
    }
    _messages->room.notify_one();
    return chunk;
}

void webSocketClient::openForTexts()
{
    std::lock_guard<std::mutex> hold(_workerLock);
    _open = true;
    for (std::string& bytes : _early)
        if (_send)
            _send->send(bytes);
    _early.clear();
}

bool webSocketClient::takesChunks()
{
    std::lock_guard<std::mutex> hold(_messages->lock);
    return _messages->taking;
}

void webSocketClient::clearMessages()
{
    {
        std::lock_guard<std::mutex> hold(_messages->lock);
        _messages->chunks.clear();
        _messages->bytes = 0;
    }
    _messages->room.notify_all();
}

void webSocketClient::stopTakingChunks()
{
    if (!_messages)
        return;
    {
        std::lock_guard<std::mutex> hold(_messages->lock);
        _messages->taking = false;
    }
    clearMessages();
    _messages->ready.notify_all();
}

void webSocketClient::failConnection(int code, const char* reason)
{
    VESK_LOG_ERROR("webSocketClient: %s\n", reason);
    _running = false;
    if (code == 0) {
        endConnection(nullptr);
        return;
    }
    const std::string payload = closePayload(code, reason);
    endConnection(&payload);
}

int webSocketClient::run()
{
    VESK_LOG_INFO("Start thread \n");
    _ownThread = std::this_thread::get_id();
    process();
    _running = false;
    stopTakingChunks();
    // Last: the owner may destroy the client from now on.
    _active = false;
    return 0;
}

void webSocketClient::process()
{
    if (!_running)
        return;
    bool accepted = false;
    const auto handshakeDue = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(VeskEnvironment::scaledMillis(kHandshakeWait));
    std::string pending;
    // The opcode of the message whose fragments are coming, 0 when none.
    int message = 0;
    std::string fragments;
    while (_running) {
        // An idle open connection waits without a limit; the handshake
        // reply has one deadline.
        long wait = VeskEnvironment::scaledMillis(kQueueWait);
        if (!accepted)
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                handshakeDue - std::chrono::steady_clock::now())
                       .count();
        std::string chunk = popMessage(!accepted || !pending.empty(), wait);
        if (!_running)
            break;
        if (chunk.empty()) {
            if (!takesChunks())
                break;
            if (messagesEnded()) {
                VESK_LOG_INFO("WEB_SOCKET_MESSAGE_EXIT -closeConnection \n");
                break;
            }
            VESK_LOG_INFO("signal from semaphore \n");
            // Nothing came for a whole wait in the middle of the reply or
            // of a frame: the server has stalled.
            if (!accepted) {
                failConnection(0, "no handshake reply in time");
                break;
            }
            if (!pending.empty()) {
                failConnection(CLOSE_PROTOCOL_ERROR, "the server stopped in the middle of a frame");
                break;
            }
            continue;
        }
        if (!accepted) {
            pending += chunk;
            chunk.clear();
            if (pending.find("\r\n\r\n") == std::string::npos) {
                if (pending.size() > kMaxReplyHead) {
                    failConnection(0, "handshake reply too long");
                    break;
                }
                if (std::chrono::steady_clock::now() >= handshakeDue) {
                    failConnection(0, "no handshake reply in time");
                    break;
                }
                continue;
            }
            VESK_LOG_INFO("processHttp \n");
            std::string rest;
            if (!processHttp(pending, rest)) {
                failConnection(0, "handshake refused");
                break;
            }
            accepted = true;
            pending = rest;
            openForTexts();
        }
        std::string packet;
        int kind = 0;
        bool fin = true;
        int opcode = 0;
        int result = 0;
        int failure = 0;
        const char* reason = "bad frame";
        // A close from the owner stops the callbacks at the next frame.
        while (_running && (result = splitFrame(pending, chunk, packet, kind, &fin, &opcode)) == 0) {
            chunk.clear();
            if (opcode <= 0x2) {
                // A message in fragments starts with a text or binary frame
                // and goes on with continuations only, up to the one with FIN.
                if ((opcode == 0x0) != (message != 0)) {
                    failure = CLOSE_PROTOCOL_ERROR;
                    reason = opcode == 0x0 ? "continuation without a start" : "new message inside fragments";
                    break;
                }
                if (opcode != 0x0)
                    message = opcode;
                if (fragments.size() + packet.size() > MAX_PAYLOAD) {
                    failure = CLOSE_TOO_BIG;
                    reason = "message too long";
                    break;
                }
                if (fragments.empty())
                    fragments.swap(packet);
                else
                    fragments += packet;
                if (!fin)
                    continue;
                packet.swap(fragments);
                fragments.clear();
                const bool text = message == 0x1;
                message = 0;
                // Binary messages are not handed on.
                if (!text)
                    continue;
                if (!isUtf8(packet)) {
                    failure = CLOSE_INVALID_TEXT;
                    reason = "text is not UTF-8";
                    break;
                }
                kind = DataFraming::TEXT;
            }
            if (kind == DataFraming::CLOSE) {
                failure = checkClose(packet);
                if (failure != 0) {
                    reason = failure == CLOSE_INVALID_TEXT ? "close reason is not UTF-8" : "bad close frame";
                    break;
                }
                // The answer carries the server's code and ends the texts.
                const std::string code = packet.substr(0, 2);
                _running = false;
                endConnection(&code);
                onClose(0);
                break;
            }
            handleFrame(packet, kind);
        }
        if (result == -2)
            failure = CLOSE_TOO_BIG;
        else if (result < 0)
            failure = CLOSE_PROTOCOL_ERROR;
        if (failure != 0) {
            failConnection(failure, reason);
            break;
        }
    }
}
