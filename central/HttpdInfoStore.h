#ifndef VESK_CENTRAL_HTTPDINFOSTORE_H
#define VESK_CENTRAL_HTTPDINFOSTORE_H

#include <string>

class DbusManagerClient;

// The web portal's switches, and the block-editor workspace and scripts on
// disk with the framed form in which they are exported and imported.
class HttpdInfoStore {
public:
    explicit HttpdInfoStore(DbusManagerClient* client);
    virtual ~HttpdInfoStore();

    int getPortalHttpsEnabled(bool& out);
    int setPortalHttpsEnabled(bool enabled);
    int getLoginPageEnabled(bool& out);
    int setLoginPageEnabled(bool enabled);
    int getOnlineEnabled(bool& out);
    int setOnlineEnabled(bool enabled);
    int getWebEnabled(bool& out);
    int setWebEnabled(bool enabled);
    int getWifiEnabled(bool& out);
    int setWifiEnabled(bool enabled);
    int getBlocklyEnabled(bool& out);
    int setBlocklyEnabled(bool enabled);
    int getASEnabled(bool& out);
    int setASEnabled(bool enabled);
    int getMLEnabled(bool& out);
    int setMLEnabled(bool enabled);
    int getEMailEnabled(bool& out);
    int setEMailEnabled(bool enabled);
    int getSMSEnabled(bool& out);
    int setSMSEnabled(bool enabled);

    int readBlocklyCapabilities(std::string& out);
    int writeBlocklyCapabilities(const std::string& content);
    int readBlocklyWorkSpace(std::string& out);
    // -1 when the file could not be replaced; it then keeps its old content.
    int writeBlocklyWorkSpace(const std::string& content);
    int readInterpreterScript(std::string& out);
    // Clears the M2M sensor list and raises signal 14 once the file is
    // replaced; -1, and neither, when it could not be.
    int writeInterpreterScript(const std::string& content);
    int readInterpreterScriptML(std::string& out);
    int writeInterpreterScriptML(const std::string& content);
    int readInterpreterScriptAS(std::string& out);
    int writeInterpreterScriptAS(const std::string& content);

    int exportBlocklyWorkSpace(std::string& out);
    int exportInterpreterScript(std::string& out);
    int exportInterpreterScriptAS(std::string& out);

    bool importBlocklyWorkSpace(const std::string& body);
    bool importInterpreterScriptML(const std::string& body);
    bool importInterpreterScriptAS(const std::string& body);

    void resetToDefault();

private:
    int getFlag(int id, const char* key, bool& out, bool def);
    int setFlag(int id, const char* key, bool value);
    void clearM2MSensors();
    static int readFile(const char* boardPath, std::string& out);
    static bool writeFile(const char* boardPath, const std::string& content);
    bool saveScriptML(const std::string& content);
    bool saveScriptAS(const std::string& content);
    static int exportFile(const char* boardPath, const char* marker, std::string& out);
    static bool unframe(const std::string& body, const char* marker, std::string& content);

    DbusManagerClient* _client;
};

#endif
