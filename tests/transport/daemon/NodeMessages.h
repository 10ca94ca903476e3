#ifndef VESK_TESTS_TRANSPORT_NODEMESSAGES_H
#define VESK_TESTS_TRANSPORT_NODEMESSAGES_H

// The node's control messages and readers of the hub's answers, shared by
// the session tests.
#include "CloudNode.h"

#include <nlohmann/json.hpp>
#include <string>

inline std::string controlMessage(const std::string& type, const std::string& body)
{
    return "<VESK_PROTOCOL><VESK Version=\"1.0\" Group=\"1\"><VESK_Message MessageID=\"m7\" MessageType=\""
        + type
        + "\" MessageName=\"N.A\"><VESK_Properties DesID=\"hub\" DesType=\"1\" SourceID=\"node\" "
          "SourceType=\"2\"/>"
        + body + "</VESK_Message></VESK></VESK_PROTOCOL>";
}

inline std::string setMessage(const std::string& param, const std::string& value)
{
    return controlMessage("0x5001",
        "<VESK_Params><VESK_Param ParamID=\"" + param + "\">" + value + "</VESK_Param></VESK_Params>");
}

// The answer to the node's call with this message id, or null.
inline nlohmann::json answerTo(CloudNode& node, const std::string& messageId)
{
    for (const auto& frame : node.frames("0x314"))
        if (frame["json"].is_object() && frame["json"]["messageID"] == messageId)
            return frame;
    return nullptr;
}

// The value of a frame's argument of this name, or empty.
inline std::string argumentValue(const nlohmann::json& frame, const std::string& name)
{
    if (!frame.is_object() || !frame["json"].is_object() || !frame["json"]["functionArgument"].is_array())
        return "";
    for (const auto& argument : frame["json"]["functionArgument"])
        if (argument["argumentName"] == name && argument["argumentValue"].is_string())
            return argument["argumentValue"];
    return "";
}

#endif
