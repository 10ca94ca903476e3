#ifndef VESK_RESTFUL_NODEIDHANDLER_H
#define VESK_RESTFUL_NODEIDHANDLER_H

#include "restful/VeskHttpBase.h"

// Asks which cloud node serves the account and stores it (item 200).
class NodeIdHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

private:
    std::string _email;
    std::string _pass;
    std::string _authorization;
    std::string _nodeId;
    std::string _nodeName;
};

#endif
