// libFuzzer target over what veskTransport does with a frame from the node:
// the hub's message-id lookup, the envelope parser and the server's answer
// to a "0x314" call, with the controller on a fake central client. Besides
// crashes and sanitizer findings it checks that every answer is one
// envelope whose return code is "01" exactly when the controller took the
// message. The first byte chooses whether the input is the frame itself or
// the XML of a 0x314 call built around it.
#include "common/veskEncry.h"
#include "records/JsonFunctionMessage.h"
#include "records/JsonReaders.h"
#include "support/FakeManagerClient.h"
#include "transport/daemon/MessageIdList.h"
#include "transport/daemon/VeskServer.h"
#include "transport/device/VeskController.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* kCapabilities
    = "<?xml version=\"1.0\"?><VESK_PROTOCOL><VESK Version=\"1.0\" Group=\"1\">"
      "<VESK_Message MessageID=\"c\" MessageType=\"0x5003\" MessageName=\"N.A\">"
      "<VESK_Properties DesID=\"d\" NodeID=\"n\"/><VESK_Params>"
      "<VESK_Param ParamID=\"0x01\" UIName=\"Relay\" UIComponentType=\"0x02\" ParamValue=\"\"/>"
      "<VESK_Param ParamID=\"0x04\" UIName=\"Note\" UIComponentType=\"0x04\" ParamValue=\"hello\"/>"
      "</VESK_Params></VESK_Message></VESK></VESK_PROTOCOL>";

struct World {
    World()
    {
        char pattern[] = "/tmp/vesk-receiver-fuzz-XXXXXX";
        root = mkdtemp(pattern);
        setenv("VESK_ROOT", root.c_str(), 1);
        // No bus: the settings' own client stays unconnected.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
        std::filesystem::create_directories(root + "/opt/vesk/config");
        std::ofstream(root + "/opt/vesk/config/deviceCapabilities")
            << veskEncry::base64Encode(kCapabilities) << "\n";
        controller = new VeskController(&client);
        server = new VeskServer(nullptr);
        server->setController(controller);
    }
    std::string root;
    FakeManagerClient client { 4 };
    VeskController* controller = nullptr;
    VeskServer* server = nullptr;
    MessageIdList pending;
};

World& world()
{
    static World* w = new World();
    return *w;
}

std::string call314(const std::string& xml)
{
    return "{\"functionName\": \"n\", \"timestamp\": \"\", \"sourceID\": \"node\", \"protocolID\": "
           "\"REQUEST@VESKTRANSPORT@1.0\", \"signature\": \"\", \"sessionID\": \"s\", \"priority\": \"1\", "
           "\"desID\": \"dev\", \"messageID\": \"m\", \"functionID\": \"0x314\", \"functionArgument\": "
           "[{\"argumentID\": \"01\", \"argumentName\": \"VESKControlMsg\", \"argumentEncodeType\": "
           "\"base64\", "
           "\"argumentEncryptionType\": \"none\", \"argumentValue\": \""
        + veskEncry::base64Encode(xml) + "\"}]}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    World& w = world();
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string frame = (data[0] & 1) ? call314(body) : body;

    // The hub's routing: a pending id is taken once.
    const std::string messageId = getJsonStringMember(frame, "messageID");
    w.pending.add(messageId);
    if (!messageId.empty() && w.pending.remove(messageId) != MessageIdList::kDone)
        abort();

    JsonFunctionMessage parsed;
    parsed.parse(frame);

    bool handled = false;
    const std::string answer = w.server->answer(frame, handled);
    if (answer.empty())
        return 0;
    JsonFunctionMessage reply;
    if (reply.parse(answer) != 0 || reply.getFunctionID() != "0x314")
        abort();
    for (JsonFunctionArgument* argument : reply.getArguments())
        if (argument->getArgumentName() == "returnCode" && (argument->getArgumentValue() == "01") != handled)
            abort();
    return 0;
}
