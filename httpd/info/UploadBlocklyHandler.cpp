/*
 * POST hands the body unchanged to the store's workspace import and pushes one of two notices,
 * depending on the result.
 */
#include "httpd/info/UploadBlocklyHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "httpd/info/UploadNotice.h"

int UploadBlocklyHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    if (_client->getHttpdInfoStore()->importBlocklyWorkSpace(body))
        pushUploadNotice(_client, "TextId_notify_100", "Updated the visual programing file successfully");
    else
        pushUploadNotice(_client, "TextId_notify_101",
            "Couldn\xe2\x80\x99"
            "t not update the visual programing file");
    // The caller sees 0 whether or not the import worked, and the reply is not written.
    return 0;
}
