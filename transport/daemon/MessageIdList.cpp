/*
 * Keeps a bounded list of ids in arrival order; each access to it takes the one mutex, and lookups
 * are linear scans.
 */
#include "transport/daemon/MessageIdList.h"

#include <algorithm>

int MessageIdList::add(const std::string& id)
{
    if (id.empty())
        return kEmpty;
    std::lock_guard<std::mutex> lock(_mutex);
    // A duplicate keeps its old place, so adding it again does not delay its removal as the
    // oldest.
    if (std::find(_ids.begin(), _ids.end(), id) != _ids.end())
        return kPresent;
    // Room is made before the push: with 100 ids held, one leaves and the size is 100 again.
    while (_ids.size() >= kCapacity)
        _ids.pop_front();
    _ids.push_back(id);
    return kDone;
}

int MessageIdList::contains(const std::string& id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return std::find(_ids.begin(), _ids.end(), id) != _ids.end() ? kPresent : kAbsent;
}

int MessageIdList::remove(const std::string& id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto at = std::find(_ids.begin(), _ids.end(), id);
    if (at == _ids.end())
        return kAbsent;
    _ids.erase(at);
    return kDone;
}

void MessageIdList::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ids.clear();
}

size_t MessageIdList::size()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _ids.size();
}
