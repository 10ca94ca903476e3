/*
 * Loads the web server's settings from an INI file whose path is first mapped under VESK_ROOT; an
 * absent key takes the default given beside it.
 */
#include "common/WebServerConfig.h"

#include "common/INIParser.h"
#include "common/VeskEnvironment.h"

int WebServerConfig::load(const std::string& path)
{
    INIParser ini(VeskEnvironment::path(path));
    if (ini.ParseError() != 0)
        return -1;
    _port = ini.GetInteger("BASIC", "PORT", 8080);
    _bindAddress = ini.Get("BASIC", "BIND_ADDRESS", "127.0.0.1");
    _webDir = ini.Get("BASIC", "WEB_DIR", "./www");
    _multiThreading = ini.GetInteger("BASIC", "MULTI_THREADING", 1);
    _https = ini.GetInteger("SECURITY", "HTTPS", 1);
    return 0;
}
