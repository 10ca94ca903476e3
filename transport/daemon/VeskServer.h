#ifndef VESK_TRANSPORT_VESKSERVER_H
#define VESK_TRANSPORT_VESKSERVER_H

#include "transport/daemon/ObserverBase.h"

#include <string>

// Serves the node's calls: a "0x314" control message carries a parameter
// set or get for the controller, and is answered with the controller's XML.
class VeskServer : public ObserverBase {
public:
    explicit VeskServer(Subject* hub);
    ~VeskServer() override;

    int onNotify(int event, const std::string& text) override;
    int setActivityLifecycle(int lifecycle) override;
    int getObserverType() override { return 3; }

    // The response to one call, empty when the call is not answered;
    // handled tells whether the controller accepted its parameter message.
    std::string answer(const std::string& request, bool& handled);

private:
    void handleText(const std::string& text) override;
};

#endif
