#ifndef VESK_MULTICAST_MULTICASTMASTER_H
#define VESK_MULTICAST_MULTICASTMASTER_H

#include <map>
#include <mutex>
#include <string>

class DbusManagerClient;
struct MulticastReceiver;
struct MulticastDatagram;

// Listens for the desktop applications' announcements and answers each new
// one with the hub's device information, posted to the announcing host.
class MulticastMaster {
public:
    static constexpr const char* kGroup = "226.1.1.1";
    static constexpr int kPort = 5550;
    static constexpr int kPeerTicks = 30;
    // More peers than a home network has; beyond it the oldest is forgotten.
    static constexpr size_t kMaxPeers = 64;

    explicit MulticastMaster(DbusManagerClient* client);
    virtual ~MulticastMaster();

    // -1 when it is listening already, -2 when the receiver did not open.
    int start();
    int stop();
    bool isListening() const { return _pReceiver != nullptr; }

    void onDatagram(const MulticastDatagram& datagram);
    // One tick: forgets the peers whose count ran out, counts the others down.
    void agePeers();
    void postDeviceInfoToAll();
    // Builds and sends one reply to the announcement received from sender.
    void respondMultiCast(const std::string& announcement, const std::string& sender);
    // 0 when answered or nothing was to be sent, -1 on failure.
    int postToPeer(const std::string& method, const std::string& baseAddress, const std::string& path,
        const std::string& body);

    size_t peerCount();

private:
    struct Peer {
        int count = kPeerTicks;
        std::string sender;
    };

    DbusManagerClient* _pClient;
    MulticastReceiver* _pReceiver = nullptr;
    std::mutex _mutexPeers;
    std::map<std::string, Peer> _peers; // by announcement text
    std::string _lastNotification;
};

// The receiver's callback: hands the datagram to every started master.
int multicastDatagramCallback(MulticastDatagram* datagram);

#endif
