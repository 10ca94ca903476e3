/*
 * Declares one handler for both directions of the workspace text; it keeps no copy, so a GET asks
 * the store each time.
 */
#ifndef VESK_HTTPD_INFO_DOMTOWORKSPACEHANDLER_H
#define VESK_HTTPD_INFO_DOMTOWORKSPACEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/info/blockly/domToWorkspace": the block editor's workspace.
class DomToWorkspaceHandler : public InterfaceHttp {
public:
    explicit DomToWorkspaceHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Borrowed from the creator, and needed for as long as requests arrive.
    DbusManagerClient* _client;
};

#endif
