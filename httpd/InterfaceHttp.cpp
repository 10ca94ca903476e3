/*
 * Builds return-code replies through JsonMap, such as the dispatcher's answer to a locked login.
 */
#include "httpd/InterfaceHttp.h"

#include "records/JsonMap.h"

std::string makeReturnCodeResponse(int code, const std::string& name)
{
    JsonMap reply;
    reply.putString("returnCodeName", name);
    reply.putInt("returnCode", code);
    std::string text;
    reply.toJson(text);
    return text;
}
