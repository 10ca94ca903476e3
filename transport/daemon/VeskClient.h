#ifndef VESK_TRANSPORT_VESKCLIENT_H
#define VESK_TRANSPORT_VESKCLIENT_H

#include "transport/daemon/ObserverBase.h"

#include <map>
#include <string>
#include <vector>

// Builds the hub's requests to the node on the heartbeat's commands (login,
// ping, changed parameters) and handles the node's responses to them.
class VeskClient : public ObserverBase {
public:
    // Commands of the heartbeat (hub event 10).
    static constexpr const char* kCommandPing = "0x00000001";
    static constexpr const char* kCommandLogin = "0x00000011";
    static constexpr const char* kCommandParams = "0x00000010";
    // Timers: 1 guards the parameters request, 2 the ping; in seconds.
    static constexpr int kTimerParams = 1;
    static constexpr int kTimerPing = 2;
    static constexpr int kGuardSeconds = 60;

    struct Argument {
        std::string id;
        std::string name;
        std::string encodeType;
        std::string value;
    };
    // The request envelope (protocol "REQUEST@VESKTRANSPORT@1.0", priority
    // "1"); no arguments give "functionArgument" null.
    static std::string requestText(const std::string& messageId, const std::string& functionId,
        const std::string& functionName, const std::string& sessionId, const std::string& nodeId,
        const std::string& deviceId, const std::vector<Argument>& arguments);

    explicit VeskClient(Subject* hub);
    ~VeskClient() override;

    int onNotify(int event, const std::string& text) override;
    int setActivityLifecycle(int lifecycle) override;
    int getObserverType() override { return 4; }
    int onTimeout(int observerType, int timerId) override;

    // Each returns true when no session id existed and nothing was sent.
    bool deviceLoginNodeReq();
    bool pingServerReq();
    bool setParamsToCloudReq(const std::map<std::string, std::string>& params);

private:
    void handleText(const std::string& text) override;
    void processCommand(const std::string& command);
    void onResponse(const std::string& text);
    void deviceLoginNodeResp(const std::string& text);
    void cancelAllTimer();
    void postSessionError();
};

#endif
