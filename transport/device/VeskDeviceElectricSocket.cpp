/*
 * Joins the capability list with the stored parameter values. The list is loaded once, in the
 * constructor, from a base64 file; after that the store and the widgets are kept in step. Outgoing
 * lists are built from refreshed widgets, and incoming sets are checked in full and then written
 * to both sides. The link between widget, store and message is the parameter id read as a
 * hexadecimal number.
 */
#include "transport/device/VeskDeviceElectricSocket.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "common/FileUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "transport/device/VeskDeviceCapabilties.h"

#include <vector>

// VeskXml is built before the callback part of this object, so its constructor may only keep the
// pointer and must not call through it.
VeskElectricDevice::VeskElectricDevice()
    : VeskXml(this)
{
    VESK_LOG_INFO("constructor\n");
}

VeskElectricDevice::~VeskElectricDevice()
{
    VESK_LOG_INFO("destructor\n");
}

std::string VeskDeviceElectricSocket::capabilitiesPath()
{
    return VeskEnvironment::path("/opt/vesk/config/deviceCapabilities");
}

VeskDeviceElectricSocket::VeskDeviceElectricSocket(DbusManagerClient* client)
    : _pClient(client)
    , _pDeviceCapabilties(new VeskDeviceCapabilties())
{
    // The base class keeps its own client pointer for reading the node and device ids; _pClient
    // serves only this class.
    setClient(client);
    std::string path = capabilitiesPath();
    std::string encoded;
    std::string decoded;
    // Base64 turns 3 bytes into 4 characters, so four times the document limit leaves ample room
    // for the largest document. An unreadable or larger file leaves decoded empty: the device then
    // has no widgets, and a set that names a parameter is refused.
    if (FileUtils::readToString(path.c_str(), encoded) && encoded.size() <= 4 * xmlBase::kMaxDocumentSize)
        decoded = veskEncry::base64Decode(encoded);
    if (!decoded.empty())
        _pDeviceCapabilties->parseFromMemory(decoded);
    else
        VESK_LOG_ERROR("Couldn't find file Capabilties at [%s]\n", path.c_str());
    initDefaultValue();
}

VeskDeviceElectricSocket::VeskDeviceElectricSocket()
{
    initDefaultValue();
}

VeskDeviceElectricSocket::~VeskDeviceElectricSocket()
{
    delete _pDeviceCapabilties;
    VESK_LOG_INFO("Destructor\n");
}

int VeskDeviceElectricSocket::initDefaultValue()
{
    if (!_pClient || !_pDeviceCapabilties || !_pClient->getGpioInfoStore()) {
        VESK_LOG_INFO("_pClient  or _pDeviceCapabilties is NULL\n");
        return 0;
    }
    GpioInfoStore* store = _pClient->getGpioInfoStore();
    for (VeskWidget* widget : _pDeviceCapabilties->getWidgets()) {
        int n = widget->getSqliteId();
        // An id that is not a hexadecimal number has no place in the store; such a widget keeps
        // its value from the document.
        if (n < 0)
            continue;
        std::string key;
        std::string value;
        store->getParamItem(n, key, value);
        VESK_LOG_INFO(
            "initDefaultValue::sqliteId=[%d] ,key=[%s] & value=[%s]\n", n, key.c_str(), value.c_str());
        // An empty key means the item was never stored, so the widget's value is written as the
        // first one. A widget of type 0x02 without a value stores "false", the default of its
        // type. A key with an empty value changes nothing on either side.
        if (key.empty()) {
            VESK_LOG_INFO("initDefaultValue::paramId=[%s] & paramValue=[%s]\n", widget->getParamID().c_str(),
                widget->getParamValue().c_str());
            store->setParamItem(n, widget->getParamID(), widget->getParamValue());
        } else if (!value.empty()) {
            widget->setParamValue(value);
        }
    }
    return 0;
}

VeskParamList* VeskDeviceElectricSocket::callbackListOfParamsD2C()
{
    VESK_LOG_INFO("callbackListOfParamsD2C\n");
    // Refreshes the widgets first, so the list carries values that were changed in the store since
    // the last call.
    initDefaultValue();
    auto* list = new VeskParamList();
    if (_pDeviceCapabilties) {
        for (VeskWidget* widget : _pDeviceCapabilties->getWidgets())
            list->push(new VeskParam(widget->getParamID(), widget->getParamValue()));
    }
    return list;
}

// The ids are taken as given and not compared with the capability list. A null result makes
// toString5003 send its message without setting a list.
VeskParamList* VeskDeviceElectricSocket::buildParamList(const std::map<std::string, std::string>& values)
{
    if (!_pClient) {
        VESK_LOG_INFO("_pClient == NULL\n");
        return nullptr;
    }
    auto* list = new VeskParamList();
    for (const auto& entry : values)
        list->push(new VeskParam(entry.first, entry.second));
    return list;
}

bool VeskDeviceElectricSocket::callbackListOfParamsC2D(VeskParamList* list)
{
    VESK_LOG_INFO("callbackListOfParamsC2D\n");
    if (!_pClient || !_pClient->getGpioInfoStore()) {
        VESK_LOG_INFO("_pClient == NULL\n");
        return false;
    }
    if (!list || !_pDeviceCapabilties)
        return false;

    // Every parameter must name a widget and carry a value before any is stored.
    std::vector<std::pair<VeskWidget*, std::string>> changes;
    std::vector<VeskWidget*> widgets = _pDeviceCapabilties->getWidgets();
    for (const VeskParam* param : list->list) {
        int number = VeskWidget::idNumber(param->getParamID());
        // The new value of an incoming parameter is what getUIName returns.
        std::string value = param->getUIName();
        VeskWidget* match = nullptr;
        for (VeskWidget* widget : widgets) {
            VESK_LOG_INFO("paramId=[%s], key=[%s] & value=[%s]\n", widget->getParamID().c_str(),
                param->getParamID().c_str(), value.c_str());
            // Numbers are compared, not text, so "0x0A", "0X0a" and "a" all name parameter 10. The
            // test for number >= 0 keeps an unreadable id, -1, from matching a widget whose own id
            // is unreadable too.
            if (number >= 0 && widget->getSqliteId() == number) {
                match = widget;
                break;
            }
        }
        if (!match || value.empty()) {
            VESK_LOG_WARN("set of parameter [%s] refused\n", param->getParamID().c_str());
            return false;
        }
        changes.emplace_back(match, value);
    }
    GpioInfoStore* store = _pClient->getGpioInfoStore();
    for (const auto& change : changes) {
        // Stored under the widget's spelling of the id, not the sender's. If the set names a
        // parameter twice, the later value wins, since changes are applied in order.
        store->setParamItem(change.first->getSqliteId(), change.first->getParamID(), change.second);
        change.first->setParamValue(change.second);
    }
    return true;
}
