#ifndef VESK_HTTPD_INTERFACEHTTP_H
#define VESK_HTTPD_INTERFACEHTTP_H

#include <string>

// One handler serves one path of the REST API for one request: the
// dispatcher creates it, calls handleGet or handlePost once and deletes it.
// A handler leaves the reply empty for a method it has no behaviour for.
// The result is 0, or -1 / -2 on a bad body; only the reply reaches the
// client.
class InterfaceHttp {
public:
    virtual ~InterfaceHttp() = default;
    virtual int handleGet(std::string& reply) = 0;
    virtual int handlePost(const std::string& body, std::string& reply) = 0;
};

// Return codes of the API's return-code reply.
enum ReturnCode {
    kReturnCodeOk = 1, // done
    kReturnCodeRefused = 2, // login failed, logins locked, change refused
    kReturnCodeBadBody = 255, // the body is empty or not the expected JSON
};

// { "returnCodeName": name, "returnCode": code } in json-c's spaced layout,
// the name first.
std::string makeReturnCodeResponse(int code, const std::string& name);

#endif
