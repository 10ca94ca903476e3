#ifndef VESK_TESTS_SOCIALMEDIA_TELEGRAMMOCK_H
#define VESK_TESTS_SOCIALMEDIA_TELEGRAMMOCK_H

#include "support/ChildProcess.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// tests/peers/telegrammock.py on loopback, HTTPS with a test CA made in its
// folder (or plain http); the shared one is started once per test program.
// Its three base paths "/ep0", "/ep1" and "/ep2" stand for the bridge's
// three endpoints.
class TelegramMock {
public:
    static TelegramMock& shared();
    // rogue: a certificate of an authority the tests do not trust.
    explicit TelegramMock(bool rogue = false);
    // A certificate to be refused: one of the authority the shared mock made
    // (the one the tests trust) that is expired or names another host, or a
    // self-signed one.
    enum class BadCertificate { Expired, OtherName, SelfSigned };
    explicit TelegramMock(BadCertificate certificate);
    // How a mock of its own serves: plain http or https (with an authority
    // of its own), replies chunked or with a Content-Length, on 127.0.0.1 or
    // on ::1; with byName its URLs name "localhost" (it listens on
    // 127.0.0.1); with tlsOnly ("1.0", "1.1") it speaks only that TLS
    // version.
    struct Serving {
        bool plain = false;
        bool chunked = false;
        bool ipv6 = false;
        bool byName = false;
        std::string tlsOnly;
    };
    explicit TelegramMock(const Serving& serving);
    // One mock per way of serving, started at its first use and kept for the
    // test program.
    static TelegramMock& shared(const Serving& serving);
    ~TelegramMock();
    TelegramMock(const TelegramMock&) = delete;
    TelegramMock& operator=(const TelegramMock&) = delete;

    std::string caPath() const { return _certDir + "/ca.pem"; }
    // The folder of its authority and certificates.
    std::string certDir() const { return _certDir; }
    // The URL of endpoint n (0, 1, 2).
    std::string url(int n) const
    {
        return _scheme + "://" + _host + ":" + std::to_string(_port) + "/ep" + std::to_string(n);
    }

    // Replaces the script ({"<full path>": [reply, ...]}).
    void script(const nlohmann::json& script);
    // The requests so far; with a path, only those whose path ends with it
    // (and with a case tag, only those of the case, BridgeFixture::startCase).
    std::vector<nlohmann::json> records(const std::string& path = "", const std::string& caseTag = "") const;
    // The service's state (authentication text, tokens, users, configuration).
    nlohmann::json state() const;
    void setState(const nlohmann::json& state);
    // Forgets script, record and state.
    void clear();

private:
    void start(const std::vector<std::string>& options);

    std::string _dir;
    std::string _certDir;
    std::string _scheme = "https";
    std::string _host = "127.0.0.1";
    int _port = 0;
    std::unique_ptr<ChildProcess> _process;
};

#endif
