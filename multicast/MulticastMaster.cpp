/*
 * Answers announcements received by multicast with the hub's device information over HTTP. The
 * receiver's callback hands a datagram to the registered masters; onDatagram() drops repeats, and
 * respondMultiCast() checks the sender, collects the information and posts it. agePeers() lets a
 * known announcement expire, and postDeviceInfoToAll() answers the known ones again. gMastersLock
 * guards the list of masters, _mutexPeers the peer table and the last notification.
 */
#include "multicast/MulticastMaster.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/SystemInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/SystemInfoUtils.h"
#include "multicast/JsonMulticastDeviceInfoEM.h"
#include "multicast/JsonMulticastDeviceInfoME.h"
#include "multicast/MulticastReceiver.h"

#include <arpa/inet.h>
#include <cpprest/containerstream.h>
#include <cpprest/http_client.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <shared_mutex>
#include <vector>

namespace {

std::shared_mutex gMastersLock;
// Plain pointers, not owned: a master has to be stopped before it is destroyed, or the callback
// would reach a dead object.
std::vector<MulticastMaster*> gMulticastMasters;

// Replies go only to hosts of the home network: 10/8, 172.16/12, 192.168/16.
bool isPrivateAddress(const std::string& text)
{
    in_addr address {};
    // inet_pton() gives 1 just for a dotted IPv4 address, so host names and IPv6 texts are
    // refused.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    uint32_t host = ntohl(address.s_addr);
    // 172.16/12 is tested on the top 12 bits, 172 * 16 + 1 = 2753: a second byte of 20 has the
    // upper half 1 and passes, 32 has 2 and fails.
    return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1u) || (host >> 16) == ((192u << 8) | 168u);
}

} // namespace

MulticastMaster::MulticastMaster(DbusManagerClient* client)
    : _pClient(client)
{
}

MulticastMaster::~MulticastMaster() = default;

int MulticastMaster::start()
{
    if (_pReceiver)
        return -1;
    {
        // Registered before the receiver opens, so the first datagram already finds this master; a
        // failed open takes the entry out again.
        std::unique_lock<std::shared_mutex> lock(gMastersLock);
        gMulticastMasters.push_back(this);
    }
    _pReceiver = MulticastReceiver::open(nullptr, kGroup, kPort, multicastDatagramCallback);
    if (!_pReceiver) {
        std::unique_lock<std::shared_mutex> lock(gMastersLock);
        gMulticastMasters.erase(
            std::remove(gMulticastMasters.begin(), gMulticastMasters.end(), this), gMulticastMasters.end());
        return -2;
    }
    VESK_LOG_INFO("Started Electron handler\n");
    return 0;
}

int MulticastMaster::stop()
{
    if (_pReceiver) {
        MulticastReceiver::close(_pReceiver);
        _pReceiver = nullptr;
        // Waits for a callback that is still delivering, as that holds the lock shared.
        std::unique_lock<std::shared_mutex> lock(gMastersLock);
        gMulticastMasters.erase(
            std::remove(gMulticastMasters.begin(), gMulticastMasters.end(), this), gMulticastMasters.end());
    }
    return 0;
}

size_t MulticastMaster::peerCount()
{
    std::lock_guard<std::mutex> lock(_mutexPeers);
    return _peers.size();
}

void MulticastMaster::onDatagram(const MulticastDatagram& datagram)
{
    VESK_LOG_INFO("[%s][len:%d][from:%s]\n",
        LogText::escape(std::string_view(datagram.payload.data(), static_cast<size_t>(datagram.length)))
            .c_str(),
        datagram.length, LogText::escape(datagram.sender).c_str());
    // The whole payload is the key: equal bytes count as the same peer, whoever sent them.
    std::string key(datagram.payload.data(), static_cast<size_t>(datagram.length));
    {
        std::lock_guard<std::mutex> lock(_mutexPeers);
        // A known announcement is not answered again and does not renew its count; it gets a new
        // answer once its entry is gone.
        if (_peers.count(key))
            return;
        if (_peers.size() >= kMaxPeers) {
            // Full: forget the peer answered longest ago, so that a flood of
            // announcements cannot shut the others out.
            auto oldest = std::min_element(_peers.begin(), _peers.end(),
                [](const auto& a, const auto& b) { return a.second.count < b.second.count; });
            _peers.erase(oldest);
        }
        _peers[key] = Peer { kPeerTicks, datagram.sender };
    }
    // Called with _mutexPeers free: respondMultiCast() locks it itself, and the HTTP request may
    // take seconds.
    respondMultiCast(key, datagram.sender);
}

void MulticastMaster::agePeers()
{
    std::lock_guard<std::mutex> lock(_mutexPeers);
    for (auto it = _peers.begin(); it != _peers.end();) {
        // An entry goes on the call after its count reached 0: a count of 2 becomes 1, then 0, and
        // the third call erases it.
        if (it->second.count <= 0) {
            it = _peers.erase(it);
        } else {
            --it->second.count;
            ++it;
        }
    }
}

void MulticastMaster::postDeviceInfoToAll()
{
    // Copied so that the requests run without the lock, while datagrams and ageing can go on
    // changing the table.
    std::vector<std::pair<std::string, std::string>> peers;
    {
        std::lock_guard<std::mutex> lock(_mutexPeers);
        for (const auto& [key, peer] : _peers)
            if (!key.empty())
                peers.emplace_back(key, peer.sender);
    }
    for (const auto& [key, sender] : peers) {
        respondMultiCast(key, sender);
        std::lock_guard<std::mutex> lock(_mutexPeers);
        // Looked up again because the peer may have been erased during the request; find() does
        // not bring it back as operator[] would.
        auto it = _peers.find(key);
        if (it != _peers.end())
            it->second.count = kPeerTicks;
    }
}

void MulticastMaster::respondMultiCast(const std::string& announcement, const std::string& sender)
{
    JsonMulticastDeviceInfoEM::JsonMulticastDeviceInfoEm peer;
    // parse_error derives from exception and so is caught first; the second handler takes missing
    // keys and wrong types.
    try {
        nlohmann::json::parse(announcement).get_to(peer);
    } catch (const nlohmann::json::parse_error&) {
        VESK_LOG_ERROR("Error parsing json from Electron\n");
        return;
    } catch (const nlohmann::json::exception& e) {
        VESK_LOG_ERROR("Error parsing json from Electron: %s\n", e.what());
        return;
    }
    // The device information goes to the announcing host itself, never to
    // an address a datagram merely names.
    if (peer.ip != sender || !isPrivateAddress(sender)) {
        VESK_LOG_ERROR("Announcement from %s names %s: not answered\n", LogText::escape(sender).c_str(),
            LogText::escape(peer.ip).c_str());
        return;
    }
    std::string baseAddress = "http://" + peer.ip + ":" + std::to_string(peer.port);

    JsonMulticastDeviceInfoME::JsonMulticastDeviceInfoMeElement element;
    std::string manufacturerId, factoryDeviceId, peerText;
    _pClient->getSystemInfoStore()->getDeviceTypeName(element.type);
    _pClient->getSystemInfoStore()->getDeviceName(element.name);
    _pClient->getSystemInfoStore()->getFactoryInfo(manufacturerId, factoryDeviceId);
    _pClient->getGpioInfoStore()->getMulticastSwitchState(element.info);
    _pClient->getGpioInfoStore()->getMulticastPeerText(peerText);
    // Both parts are needed for uid, so nothing is sent until both are set.
    if (manufacturerId.empty() || factoryDeviceId.empty()) {
        VESK_LOG_ERROR("manufacturerId or factoryDeviceId are empty\n");
        return;
    }
    element.uid = factoryDeviceId + manufacturerId;
    element.status = "Online";
    {
        std::lock_guard<std::mutex> lock(_mutexPeers);
        if (!peerText.empty() && peerText != _lastNotification) {
            element.notify = peerText;
            _lastNotification = peerText;
        }
    }
    std::string interfaceName;
    _pClient->getNetWorkInfoStore()->getInterfaceName(interfaceName);
    SystemInfoUtils::getIpAddress(interfaceName, element.ip4);

    std::string body;
    try {
        // dump() throws on text that is not valid UTF-8, which ends the reply here.
        body = nlohmann::json::array({ element }).dump();
    } catch (const nlohmann::json::exception& e) {
        VESK_LOG_ERROR("respondMultiCast: try catch %s\n", e.what());
        return;
    }
    VESK_LOG_INFO("respondMultiCast postData=[%s]\n", LogText::escape(body).c_str());
    // The stored text is cleared after a post that reported 0, so a failed one leaves it in place.
    if (postToPeer(peer.method, baseAddress, peer.uri, body) == 0 && !peerText.empty())
        _pClient->getGpioInfoStore()->setMulticastPeerText("");
}

int MulticastMaster::postToPeer(const std::string& method, const std::string& baseAddress,
    const std::string& path, const std::string& body)
{
    using namespace web::http;
    // Other methods send nothing and also return 0.
    if (method != "GET" && method != "POST")
        return 0;
    // The client is built inside the try because a malformed address makes its constructor throw.
    try {
        client::http_client_config config;
        config.set_timeout(std::chrono::seconds(10));
        client::http_client httpClient(baseAddress, config);
        http_request request(method == "GET" ? methods::GET : methods::POST);
        request.set_request_uri(path);
        // The body goes in as bytes: the library's text body is a char buffer
        // behind a byte stream, a type pun the sanitizers object to.
        if (method == "POST")
            request.set_body(Concurrency::streams::bytestream::open_istream(
                                 std::vector<uint8_t>(body.begin(), body.end())),
                body.size(), "text/plain; charset=utf-8");
        // get() blocks until the response and rethrows a failure here; the status code is not
        // looked at, so a 404 also counts as 0.
        httpClient.request(request).get();
        return 0;
    } catch (const http_exception& e) {
        VESK_LOG_ERROR("Error code=[%d]\n", e.error_code().value());
    } catch (const std::exception& e) {
        VESK_LOG_ERROR("Invalid peer address [%s%s]: %s\n", LogText::escape(baseAddress).c_str(),
            LogText::escape(path).c_str(), e.what());
    }
    return -1;
}

int multicastDatagramCallback(MulticastDatagram* datagram)
{
    // Held while the masters answer, so stop() cannot unregister one in the middle of a delivery;
    // shared, so that callbacks do not block each other.
    std::shared_lock<std::shared_mutex> lock(gMastersLock);
    for (MulticastMaster* master : gMulticastMasters)
        master->onDatagram(*datagram);
    return 0;
}
