#ifndef VESK_TRANSPORT_MESSAGEIDLIST_H
#define VESK_TRANSPORT_MESSAGEIDLIST_H

#include <deque>
#include <mutex>
#include <string>

// The message ids of the hub's requests that wait for a response. It holds
// at most kCapacity ids; a new id beyond that drops the oldest one only.
class MessageIdList {
public:
    static constexpr size_t kCapacity = 100;
    static constexpr int kDone = 0;
    static constexpr int kPresent = 2;
    static constexpr int kAbsent = 3;
    static constexpr int kEmpty = 4;

    int add(const std::string& id);
    int contains(const std::string& id);
    int remove(const std::string& id);
    void clear();
    size_t size();

private:
    std::mutex _mutex;
    std::deque<std::string> _ids;
};

#endif
