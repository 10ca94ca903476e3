/*
 * Takes one text member of a JSON body through parsing, saving and answering, and stops at the
 * first step that fails, so save runs at most once and only with a parsed text.
 */
#include "httpd/info/SaveTextMember.h"

#include "common/Logger.h"
#include "httpd/InterfaceHttp.h"
#include "records/JsonString.h"

void saveTextMember(const std::string& body, const std::string& key,
    const std::function<int(const std::string&)>& save, std::string& reply)
{
    // The reply is left as it was, not cleared.
    if (body.empty())
        return;
    JsonString request;
    request.setStringKey(key);
    if (request.parse(body) != 0) {
        VESK_LOG_ERROR("[%s] missing or not a text: nothing saved\n", key.c_str());
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "json format");
        return;
    }
    // The callback must return 0 for success; any other value counts as a failure.
    if (save(request.getString()) != 0) {
        VESK_LOG_ERROR("[%s] could not be saved\n", key.c_str());
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_httpd_002");
        return;
    }
    reply = makeReturnCodeResponse(kReturnCodeOk, "OK");
}
