#ifndef VESK_COMMON_WEBSERVERCONFIG_H
#define VESK_COMMON_WEBSERVERCONFIG_H

#include <string>

// Settings of an embedded web server, read from an INI file:
//   [BASIC]    PORT (8080), MULTI_THREADING (1), BIND_ADDRESS ("127.0.0.1"),
//              WEB_DIR ("./www")
//   [SECURITY] HTTPS (1)
class WebServerConfig {
public:
    // 0, or -1 when the file does not parse (the settings stay as they were).
    int load(const std::string& path);

    int getPort() const { return _port; }
    std::string getBindAddress() const { return _bindAddress; }
    std::string getWebDir() const { return _webDir; }
    bool isSingleThreaded() const { return _multiThreading == 0; }
    bool isPlainHttp() const { return _https == 0; }

private:
    int _port = 0;
    int _multiThreading = 0;
    int _https = 0;
    std::string _bindAddress;
    std::string _webDir;
};

#endif
