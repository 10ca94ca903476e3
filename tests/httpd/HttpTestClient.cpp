/*
 * Gives the HTTP tests a small blocking client, reserved ports and a short-lived certificate.
 * httpRequest builds the request text and passes it to httpExchange, which connects through
 * connectTo, sends, and then alternates between appending bytes to the reply's raw text and
 * running parse over it until the reply is complete. Failures are not reported apart: the caller
 * gets what was parsed so far, with status 0 if the header block never ended. ReservedPorts works
 * independently of the client and guards port numbers with lock files shared between processes.
 */
#include "HttpTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <strings.h>

namespace {

// The ports a test reserves for a daemon: from here up to where the kernel's
// default range for outgoing connections begins.
const int kLowestPort = 15000;
const int kEphemeralPorts = 32768;

// Parses what came so far; true when the reply is complete.
bool parse(HttpReply& reply)
{
    // Each call starts again from the whole raw text, so a header or chunk split across two reads
    // needs no special handling. Until the blank line after the headers arrives, no other field is
    // touched.
    size_t end = reply.raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    reply.headers.clear();
    size_t lineEnd = reply.raw.find("\r\n");
    reply.statusLine = reply.raw.substr(0, lineEnd);
    // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 200 OK" is read from "200". For a shorter line the
    // minimum points at the terminator, and atoi gives 0.
    reply.status = std::atoi(reply.statusLine.c_str() + std::min(reply.statusLine.size(), size_t(9)));
    size_t pos = lineEnd + 2;
    // The last header line ends at the blank line's first CRLF, which is at end, so the search
    // inside always finds something and pos then steps past end.
    while (pos < end) {
        size_t next = reply.raw.find("\r\n", pos);
        std::string line = reply.raw.substr(pos, next - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            if (!value.empty() && value[0] == ' ')
                value.erase(0, 1);
            // When a name is sent twice in the same spelling, the later value replaces the earlier
            // one.
            reply.headers[line.substr(0, colon)] = value;
        }
        pos = next + 2;
    }
    std::string rest = reply.raw.substr(end + 4);
    // Any Transfer-Encoding value is read as chunked. The body is rebuilt from nothing on each
    // call; appending to the last attempt would double the chunks.
    if (!reply.header("Transfer-Encoding").empty()) {
        reply.body.clear();
        size_t at = 0;
        for (;;) {
            size_t sizeEnd = rest.find("\r\n", at);
            if (sizeEnd == std::string::npos)
                return false;
            // Sizes are hexadecimal. For "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1,
            // the chunk needs 1+2+5+2 = 10 bytes and the next size starts at 10. There a size of 0
            // ends the body, once its 15 bytes are in.
            size_t size = std::strtoul(rest.substr(at, sizeEnd - at).c_str(), nullptr, 16);
            if (rest.size() < sizeEnd + 2 + size + 2)
                return false;
            if (size == 0)
                return true;
            reply.body += rest.substr(sizeEnd + 2, size);
            at = sizeEnd + 2 + size + 2;
        }
    }
    std::string length = reply.header("Content-Length");
    reply.body = rest;
    // Without a Content-Length the reply never counts as complete, so httpExchange reads on until
    // the peer closes or time runs out. The body is filled in either case, and bytes beyond the
    // stated length stay in it.
    return !length.empty() && rest.size() >= std::strtoul(length.c_str(), nullptr, 10);
}

} // namespace

// The caller owns the returned descriptor and must close it. It is close-on-exec, so programs
// started by the test do not inherit it.
int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

std::string HttpReply::header(const std::string& name) const
{
    // Names are stored as sent, so a map lookup would miss "content-length"; hence the walk
    // ignoring case. A missing header and an empty one both give "".
    for (const auto& entry : headers)
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0)
            return entry.second;
    return "";
}

HttpReply httpExchange(int port, const std::string& rawRequest, bool tls, int timeoutMillis)
{
    HttpReply reply;
    int fd = connectTo(port);
    if (fd < 0)
        return reply;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    if (tls) {
        context = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(context);
        // SSL_set_fd does not hand over the socket: SSL_free leaves it open, so both ways out
        // close it themselves.
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) != 1) {
            SSL_free(ssl);
            SSL_CTX_free(context);
            ::close(fd);
            return reply;
        }
        SSL_write(ssl, rawRequest.data(), static_cast<int>(rawRequest.size()));
    } else {
        ::send(fd, rawRequest.data(), rawRequest.size(), MSG_NOSIGNAL);
    }
    // One deadline covers the whole reply. Each round waits only for the time left, so a piece
    // that arrives does not renew it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    char buffer[16384];
    while (!parse(reply)) {
        long left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            break;
        // Bytes already decrypted sit inside the SSL object, where poll cannot see them; waiting
        // on the socket then could last until the deadline although data is at hand.
        if (!(ssl != nullptr && SSL_pending(ssl) > 0)) {
            pollfd readable { fd, POLLIN, 0 };
            if (::poll(&readable, 1, static_cast<int>(left)) <= 0)
                break;
        }
        int count = ssl != nullptr ? SSL_read(ssl, buffer, sizeof(buffer))
                                   : static_cast<int>(::recv(fd, buffer, sizeof(buffer), 0));
        if (count <= 0)
            break;
        reply.raw.append(buffer, static_cast<size_t>(count));
    }
    if (ssl != nullptr) {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
    ::close(fd);
    return reply;
}

HttpReply httpRequest(int port, const std::string& method, const std::string& path,
    const std::map<std::string, std::string>& headers, const std::string& body, bool tls)
{
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nConnection: close\r\n";
    for (const auto& header : headers)
        request += header.first + ": " + header.second + "\r\n";
    // A POST without a body still announces length 0, so the server need not wait for one; a GET
    // with no body sends no length.
    if (!body.empty() || method == "POST")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    return httpExchange(port, request, tls);
}

ReservedPorts::ReservedPorts(int count)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "vesk-test-ports";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    // Below the kernel's range of local ports for outgoing connections
    // (32768 on), so that no client socket of a parallel test takes one
    // before the daemon binds it. Sockets stay bound until all ports are
    // picked, so no port comes twice.
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> below(kLowestPort, kEphemeralPorts - 1);
    std::vector<int> sockets;
    // Failed attempts keep their sockets too, so the limit bounds tries as well as descriptors. If
    // it is reached, fewer ports than asked for are held and indexing a missing one throws.
    while (static_cast<int>(_ports.size()) < count && sockets.size() < 1000) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockets.push_back(fd);
        const int port = below(random);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            continue;
        // The lock belongs to the open file. Without close-on-exec a daemon started by the test
        // would inherit it and keep the port reserved after the destructor ran.
        int lock = ::open((dir / std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            _ports.push_back(port);
            _locks.push_back(lock);
        } else if (lock >= 0) {
            ::close(lock); // another test holds it
        }
    }
    // The sockets must go so that the daemon can bind the ports; from here on the lock files alone
    // hold them back.
    for (int fd : sockets)
        ::close(fd);
}

ReservedPorts::~ReservedPorts()
{
    // Closing releases the lock, but the file stays. If it were deleted, one process could hold
    // the old file and another a new one of the same name, both for the same port.
    for (int lock : _locks)
        ::close(lock);
}

bool writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool written = false;
    if (key != nullptr && certificate != nullptr) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from an hour ago until a day from now, which tolerates a peer clock that runs
        // slightly behind.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        // Issuer and subject are the same name, as self-signing requires. It has to be set before
        // X509_sign, because the signature covers it.
        X509_set_issuer_name(certificate, name);
        FILE* certFile = nullptr;
        FILE* keyFile = nullptr;
        // The files are opened only after signing has worked. The second open can fail with the
        // first file already open, hence the separate closes below.
        if (X509_sign(certificate, key, EVP_sha256()) > 0
            && (certFile = std::fopen(certificatePath.c_str(), "w"))
            && (keyFile = std::fopen(keyPath.c_str(), "w")))
            written = PEM_write_X509(certFile, certificate) == 1
                && PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (certFile)
            std::fclose(certFile);
        if (keyFile)
            std::fclose(keyFile);
    }
    // Both free functions accept null, so this also serves when creating the key or the
    // certificate failed.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return written;
}

bool portAnswers(int port)
{
    // A completed TCP handshake is enough; no request is sent, and the server just sees a
    // connection that closes at once.
    int fd = connectTo(port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
