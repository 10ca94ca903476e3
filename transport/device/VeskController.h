#ifndef VESK_TRANSPORT_VESKCONTROLLER_H
#define VESK_TRANSPORT_VESKCONTROLLER_H

#include <map>
#include <pthread.h>
#include <string>

class DbusManagerClient;
class VeskDeviceElectricSocket;

// Where the node's parameter messages enter the device and the hub's own leave it.
class VeskController {
public:
    // handleMessage results.
    static constexpr int kHandled = 0;
    static constexpr int kNoDevice = 1;
    static constexpr int kRejected = 2;

    explicit VeskController(DbusManagerClient* client);
    VeskController();
    virtual ~VeskController();
    VeskController(const VeskController&) = delete;
    VeskController& operator=(const VeskController&) = delete;

    // The value of the first MessageType attribute in the raw text, or "unknow".
    static std::string getMessageType(const std::string& text);
    // Answers a set (0x5001) or get (0x5002) request into answer. kRejected
    // when the type is none of these or the set was refused (the refusal is
    // still answered).
    int handleMessage(const std::string& text, std::string& answer);
    std::string setParamsToCloud(int code, const std::map<std::string, std::string>& values);
    std::string getParamsFromCloud(int code);
    std::string getVersion() const { return "1.0"; }

private:
    DbusManagerClient* _client = nullptr;
    VeskDeviceElectricSocket* _device = nullptr;
    pthread_mutex_t _mutex;
};

#endif
