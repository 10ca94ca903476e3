#ifndef VESK_TRANSPORT_VESKWIDGET_H
#define VESK_TRANSPORT_VESKWIDGET_H

#include <string>

// The kind of control the cloud shows for a parameter, by its type code.
class VeskWidgetType {
public:
    explicit VeskWidgetType(const std::string& code = std::string())
        : _code(code)
    {
    }
    virtual ~VeskWidgetType() = default;

    void setCode(const std::string& code) { _code = code; }
    std::string getCode() const { return _code; }
    int getNumber() const;
    std::string getTypeName() const;
    std::string getDefaultValue() const;

private:
    std::string _code;
};

// One parameter of the capability list.
class VeskWidget {
public:
    VeskWidget() = default;
    virtual ~VeskWidget() { delete _type; }
    VeskWidget(const VeskWidget&) = delete;
    VeskWidget& operator=(const VeskWidget&) = delete;

    std::string getParamID() const { return _paramID; }
    void setParamID(const std::string& id) { _paramID = id; }
    std::string getUIName() const { return _uiName; }
    void setUIName(const std::string& name) { _uiName = name; }
    std::string getUIComponentType() const { return _uiComponentType; }
    void setUIComponentType(const std::string& code);
    // The stored value, else the type's default, else empty.
    std::string getParamValue() const;
    void setParamValue(const std::string& value) { _paramValue = value; }
    // The id read as a hexadecimal number (either case), or -1.
    int getSqliteId();

    // The number of a hexadecimal id with or without "0x", either case; -1
    // when it is not one.
    static int idNumber(const std::string& id);

private:
    VeskWidgetType* _type = nullptr;
    std::string _paramID;
    std::string _uiName;
    std::string _uiComponentType;
    std::string _paramValue;
    int _sqliteId = 0;
};

#endif
