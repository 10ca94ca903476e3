#ifndef VESK_TESTS_SUPPORT_TLSVERSIONSERVER_H
#define VESK_TESTS_SUPPORT_TLSVERSIONSERVER_H

#include "support/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

// tests/peers/tlsversion.py: a loopback server that speaks only one TLS
// version ("1.0", "1.1", "1.2"), with a certificate of the test authority in
// certDir, recording what reaches it.
class TlsVersionServer {
public:
    TlsVersionServer(const std::string& workDir, const std::string& certDir, const std::string& version);

    int port() const { return _port; }
    // The events so far ("connect", "handshake", "refused", "data", "closed").
    std::vector<std::string> events() const;
    // Waits until count connections are over.
    bool waitClosed(size_t count) const;
    // Bytes that came after a completed handshake.
    size_t bytesReceived() const;

private:
    std::string _recordPath;
    int _port = 0;
    std::unique_ptr<ChildProcess> _process;
};

#endif
