/*
 * Reads the button list from the GPIO store as JSON and replaces it from a posted array. A post is
 * parsed completely before the store sees it, and the change signal follows only an accepted list.
 */
#include "httpd/device/ButtonsHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"

#include <nlohmann/json.hpp>

namespace {
using Button = JsonHttpd::JsonHttpdButton;
}

int ButtonsHandler::handleGet(std::string& reply)
{
    std::vector<Button> buttons;
    _client->getGpioInfoStore()->getPhysButtons(buttons);
    try {
        reply = nlohmann::json(buttons).dump();
    } catch (const std::exception& e) {
        VESK_LOG_ERROR("ButtonsHandler: %s\n", e.what());
        // dump() throws on text that is not UTF-8; the reply is then still a valid, empty array.
        reply = "[]";
    }
    return 0;
}

int ButtonsHandler::handlePost(const std::string& body, std::string& reply)
{
    if (body.empty()) {
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "Request is empty");
        return -1;
    }
    std::vector<Button> buttons;
    try {
        const nlohmann::json list = nlohmann::json::parse(body);
        // Valid JSON such as {} is refused here, while [] passes as an empty list. Syntax errors
        // and elements that do not convert end in the same catch, with the store untouched.
        if (!list.is_array())
            throw std::invalid_argument("not an array");
        buttons = list.get<std::vector<Button>>();
    } catch (const std::exception&) {
        VESK_LOG_ERROR("ButtonsHandler:  try catch resp=[%s]\n", LogText::escape(body).c_str());
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "wrong format");
        return -1;
    }
    // A list the store refuses (too long for its item) must not look switched.
    if (_client->getGpioInfoStore()->setPhysButtons(buttons) < 0) {
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_httpd_002");
        return -1;
    }
    _client->signalWebServerPhysButtonsChanged();
    reply = makeReturnCodeResponse(kReturnCodeOk, "Ok");
    return 0;
}
