#ifndef VESK_TESTS_HTTPD_HTTPTESTCLIENT_H
#define VESK_TESTS_HTTPD_HTTPTESTCLIENT_H

#include <map>
#include <string>
#include <vector>

// A reply as read from the wire.
struct HttpReply {
    int status = 0; // 0 when nothing (or no status line) came back
    std::string statusLine;
    std::map<std::string, std::string> headers; // names as sent
    std::string body; // chunked bodies joined
    std::string raw;
    std::string header(const std::string& name) const;
};

// One request on a connection of its own to 127.0.0.1, plain or TLS (no
// certificate check: the test makes its own). Reads until the reply is
// complete, the peer closes or the time is up.
HttpReply httpExchange(int port, const std::string& rawRequest, bool tls = false, int timeoutMillis = 10000);

// A plain TCP connection to 127.0.0.1; -1 when none could be made.
int connectTo(int port);

// A GET or POST with "Connection: close".
HttpReply httpRequest(int port, const std::string& method, const std::string& path,
    const std::map<std::string, std::string>& headers = {}, const std::string& body = "", bool tls = false);

// Distinct TCP ports that were free a moment ago, held back from the other
// test processes (which take theirs here too) while the reservation lives: a
// port let go here could otherwise go to a parallel test before the daemon
// started with it binds it.
class ReservedPorts {
public:
    explicit ReservedPorts(int count);
    ~ReservedPorts();
    ReservedPorts(const ReservedPorts&) = delete;
    ReservedPorts& operator=(const ReservedPorts&) = delete;

    int operator[](size_t index) const { return _ports.at(index); }

private:
    std::vector<int> _ports;
    std::vector<int> _locks;
};
// A self-signed certificate and its key as PEM files.
bool writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath);
// True when something accepts connections on the port.
bool portAnswers(int port);

#endif
