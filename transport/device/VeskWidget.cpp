/*
 * Reads hexadecimal ids and type codes as numbers and derives a control's name and default value
 * from them. Because the number decides, "0x20" and "20" are the same type. A widget without a
 * value of its own falls back on its type's default, and an unknown type gives an empty one.
 */
#include "transport/device/VeskWidget.h"

int VeskWidgetType::getNumber() const
{
    return VeskWidget::idNumber(_code);
}

std::string VeskWidgetType::getTypeName() const
{
    switch (getNumber()) {
    case 1:
        return "Button";
    case 2:
        return "ToggleButton";
    case 4:
        return "TextView";
    case 0x20:
        return "dropDownList";
    case 0x30:
        return "Calendar";
    case 0x31:
        return "time";
    default:
        return "uknown";
    }
}

std::string VeskWidgetType::getDefaultValue() const
{
    switch (getNumber()) {
    case 1:
    case 2:
        return "false";
    case 4:
        return "N.A";
    case 0x20:
        return "Once";
    case 0x30:
    case 0x31:
        return "00:00:00";
    default:
        return std::string();
    }
}

void VeskWidget::setUIComponentType(const std::string& code)
{
    _uiComponentType = code;
    // One type object serves the widget for its whole life; a later code changes it in place, and
    // the destructor deletes it.
    if (!_type)
        _type = new VeskWidgetType();
    _type->setCode(code);
}

std::string VeskWidget::getParamValue() const
{
    if (!_paramValue.empty())
        return _paramValue;
    return _type ? _type->getDefaultValue() : std::string();
}

int VeskWidget::getSqliteId()
{
    _sqliteId = idNumber(_paramID);
    return _sqliteId;
}

int VeskWidget::idNumber(const std::string& id)
{
    size_t at = 0;
    if (id.size() >= 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X'))
        at = 2;
    // Refuses an empty id and a bare "0x". Six digits give at most 0xFFFFFF, 16777215, so the sum
    // below cannot overflow an int.
    if (at >= id.size() || id.size() - at > 6)
        return -1;
    int number = 0;
    for (; at < id.size(); ++at) {
        char c = id[at];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        // For "0x1F" number is 1 after the first digit, then 1 * 16 + 15 = 31.
        number = number * 16 + digit;
    }
    return number;
}
