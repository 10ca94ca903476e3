/*
 * Serves settings from a cache that is filled on first use through a DbusManagerClient. An empty
 * field means not read yet, so an item that gave nothing is asked for again on the next call.
 * _mutex guards the cached fields, while _instanceMutex guards creation and deletion of the single
 * instance. Without a client, getters return what is cached and the endpoint changes do nothing.
 */
#include "transport/daemon/Configureation.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "common/Logger.h"

std::mutex Configureation::_instanceMutex;
Configureation* Configureation::m_pObject = nullptr;
// Chooses the item for the next switch: 0 leads to 301, otherwise 302. Being static, it outlives
// destroyInstance, and reload leaves it alone.
int Configureation::_uriStatus = 0;

Configureation* Configureation::getInstance()
{
    std::lock_guard<std::mutex> lock(_instanceMutex);
    if (!m_pObject)
        m_pObject = new Configureation();
    return m_pObject;
}

void Configureation::destroyInstance()
{
    std::lock_guard<std::mutex> lock(_instanceMutex);
    delete m_pObject;
    m_pObject = nullptr;
}

Configureation::Configureation()
    : _client(std::make_unique<DbusManagerClient>())
{
    // Dropping the client makes the later null checks skip the items. Nothing here connects again
    // on this object; a new attempt needs destroyInstance and then getInstance.
    if (_client->connect() != 1) {
        VESK_LOG_ERROR("Try to connect again.\n");
        _client.reset();
    }
}

Configureation::~Configureation() = default;

std::string Configureation::cached(std::string& field, int item, bool key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (field.empty() && _client) {
        std::string itemKey;
        std::string value;
        _client->getItem(item, itemKey, value);
        // The node id is the key of its item, while the device id and access token are values.
        field = key ? itemKey : value;
    }
    return field;
}

std::string Configureation::getNodeId()
{
    return cached(_nodeId, 200, true);
}

std::string Configureation::getDeviceId()
{
    return cached(_deviceId, 201, false);
}

std::string Configureation::getNodeAccessToken()
{
    return cached(_nodeAccessToken, 203, false);
}

std::string Configureation::getSessionId()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sessionId;
}

void Configureation::setSessionId(const std::string& id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sessionId = id;
}

std::string Configureation::getWsUrl()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_wsUrl.empty() && _client) {
        RestfulInfoStore* store = _client->getRestfulInfoStore();
        std::string url;
        store->getWsEndpointUrl(url);
        if (url.empty()) {
            store->getWsEndpointUrl01(url);
            if (url.empty())
                store->getWsEndpointUrl02(url);
            // Whichever fallback answered is stored as the main endpoint, so a later read finds it
            // first.
            if (!url.empty())
                store->setWsEndpointUrl(url);
        }
        _wsUrl = url;
    }
    return _wsUrl;
}

void Configureation::switchWsEndpoint()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_client)
        return;
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    std::string url;
    // The status flips even when the item is empty: if 301 gives nothing, the endpoint stays and
    // the next call tries 302.
    if (_uriStatus == 0) {
        _uriStatus = 1;
        store->getWsEndpointUrl01(url);
    } else {
        _uriStatus = 0;
        store->getWsEndpointUrl02(url);
    }
    if (!url.empty()) {
        store->setWsEndpointUrl(url);
        // The next connect goes to the new endpoint.
        _wsUrl = url;
    }
    VESK_LOG_INFO("switchWsEndpoint to [%s]\n", _wsUrl.c_str());
}

void Configureation::reloadWsUrl()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_client)
        return;
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    std::string url;
    store->getWsEndpointUrl01(url);
    if (!url.empty()) {
        _wsUrl = url;
        store->setWsEndpointUrl(url);
    }
}

void Configureation::reload()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sessionId.clear();
    _nodeId.clear();
    _deviceId.clear();
    _nodeAccessToken.clear();
    _wsUrl.clear();
}
