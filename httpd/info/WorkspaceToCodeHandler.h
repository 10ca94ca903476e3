/*
 * A POST endpoint bound to one client at construction; its GET returns 0 and leaves the reply
 * untouched.
 */
#ifndef VESK_HTTPD_INFO_WORKSPACETOCODEHANDLER_H
#define VESK_HTTPD_INFO_WORKSPACETOCODEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/info/blockly/workspaceToCode": saves the generated script for
// the interpreter.
class WorkspaceToCodeHandler : public InterfaceHttp {
public:
    explicit WorkspaceToCodeHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Not owned: the class has no destructor that frees it, so it has to stay valid for every
    // POST.
    DbusManagerClient* _client;
};

#endif
