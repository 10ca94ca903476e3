#ifndef VESK_TRANSPORT_VESKPARAM_H
#define VESK_TRANSPORT_VESKPARAM_H

#include <string>
#include <vector>

// One device parameter as it travels in a message: its id and its value.
class VeskParam {
public:
    VeskParam() = default;
    VeskParam(const std::string& id, const std::string& value)
        : _paramID(id)
        , _uiName(value)
    {
    }
    virtual ~VeskParam() = default;

    void setParamID(const std::string& id) { _paramID = id; }
    std::string getParamID() const { return _paramID; }
    // The second text holds the parameter's value.
    void setUIName(const std::string& value) { _uiName = value; }
    std::string getUIName() const { return _uiName; }

private:
    std::string _paramID;
    std::string _uiName;
};

// An owned list of parameters, in insertion order.
class VeskParamList {
public:
    VeskParamList() = default;
    virtual ~VeskParamList();
    VeskParamList(const VeskParamList&) = delete;
    VeskParamList& operator=(const VeskParamList&) = delete;

    // Takes ownership of the parameter.
    void push(VeskParam* param);
    size_t size() const { return list.size(); }
    void clear();
    void print() const;

    std::vector<VeskParam*> list;
};

#endif
