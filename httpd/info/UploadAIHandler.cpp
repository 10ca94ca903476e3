/*
 * POST gives the whole body to the store's script import, and the result picks which of two
 * notices is pushed.
 */
#include "httpd/info/UploadAIHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "httpd/info/UploadNotice.h"

int UploadAIHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    if (_client->getHttpdInfoStore()->importInterpreterScriptAS(body))
        pushUploadNotice(
            _client, "TextId_notify_102", "Updated the artificial intelligence file successfully");
    else
        pushUploadNotice(_client, "TextId_notify_103", "Couldn not update the artificial intelligence file");
    // Returns 0 for a failed import too; only the notice tells them apart.
    return 0;
}
