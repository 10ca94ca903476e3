/*
 * Asks for the nodes of the account by e-mail and stores the first usable one. validate() loads
 * the e-mail, password and access token into members, updateHeader() sends them, and processJson()
 * saves the node id, which RegisterDeviceHandler::validate() later requires.
 */
#include "restful/NodeIdHandler.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/Logger.h"
#include "records/JsonNodeList.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

bool NodeIdHandler::validate()
{
    _client->getUserInfoStore()->getUser(_email, _pass);
    _authorization = readAccessToken();
    // The checks do not stop at the first gap, so the log names every missing value in one pass.
    bool ok = true;
    if (_authorization.empty()) {
        VESK_LOG_ERROR("_authorization is empty");
        ok = false;
    }
    if (_email.empty()) {
        VESK_LOG_ERROR("Email is empty");
        ok = false;
    }
    if (_pass.empty()) {
        VESK_LOG_ERROR("pass is empty");
        ok = false;
    }
    return ok;
}

std::string NodeIdHandler::getPath()
{
    return "/DeviceManager/deviceGetNodesByEmail";
}

void NodeIdHandler::updateHeader()
{
    addHeader(RestfulKeys::userPassword, _pass);
    addHeader(RestfulKeys::emailId, _email);
    addHeader(RestfulKeys::authorization, bearer(_authorization));
}

// Returns false and leaves body untouched; what the call needs travels in the headers.
bool NodeIdHandler::getJson(std::string& /*body*/)
{
    return false;
}

int NodeIdHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("data=[%s]", SecretMask::reply(reply).c_str());
    JsonNodeList list;
    if (list.parse(reply) != 0)
        return -1;
    if (list.getReturnCode() != SUCCEESS) {
        VESK_LOG_INFO("returnCode=[%d]", list.getReturnCode());
        showReturnCodeOnOled(list.getReturnCode());
        return -1;
    }
    // Entries without an id are skipped and the first one with an id ends the search. From ("",
    // "a"), ("n2", "b") and ("n3", "c"), n2 and b are stored.
    for (const auto& node : list.getNodes()) {
        if (node.first.empty())
            continue;
        _nodeId = node.first;
        _nodeName = node.second;
        _client->getRestfulInfoStore()->setNodeId(_nodeId, _nodeName);
        return 0;
    }
    VESK_LOG_INFO("BAD NodeId empty.");
    return -1;
}
