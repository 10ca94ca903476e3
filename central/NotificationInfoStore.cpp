/*
 * Queues notifications for pickup in item 852 and keeps recent ones in a history file, both as
 * JSON arrays. pushNotification builds an element for addNotification, which queues it if asked
 * and then adds it to the history; getNotification takes the newest queued one and leaves the
 * history alone. Adding and taking run under ListLock, because each reads a list, changes it and
 * writes it back whole.
 */
#include "central/NotificationInfoStore.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "central/DbusManagerClient.h"
#include "central/SensorDataInfoStore.h"
#include "central/StoreJson.h"
#include "central/SystemInfoStore.h"
#include "common/FileUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"

namespace {
const char* const kHistoryFile = "/opt/vesk/config/HistoricalData";
// Kept apart from the history because saving renames a new file over the old one, and a lock on
// the replaced file would not keep out a program that opens the new one.
const char* const kLockFile = "/opt/vesk/config/HistoricalData.lock";
const size_t kHistorySize = 20;
const size_t kMaxItemBytes = 1024;

using Element = NotificationInfoStore::Element;

// Serialises the read-modify-write of item 852 and the history between the
// programs (and threads) that add or take notifications.
class ListLock {
public:
    // Each lock opens the file anew and flock belongs to that opening, so threads of one program
    // exclude each other too. For the same reason a second ListLock in a thread that already holds
    // one would wait for ever. When the open fails, the caller goes on without a lock.
    ListLock()
    {
        _fd = open(VeskEnvironment::path(kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (_fd < 0) {
            VESK_LOG_WARN("NotificationInfoStore: can't open the lock file, errno=[%d]\n", errno);
            return;
        }
        while (flock(_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~ListLock()
    {
        if (_fd >= 0)
            close(_fd);
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    int _fd = -1;
};

} // namespace

NotificationInfoStore::NotificationInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

NotificationInfoStore::~NotificationInfoStore() = default;

int NotificationInfoStore::setNotificationList(const std::string& text)
{
    return _pClient->setItem(852, "notification", text);
}

int NotificationInfoStore::getNotificationList(std::string& text)
{
    std::string key;
    int result = _pClient->getItem(852, key, text);
    // A failed read must not reset the list.
    if (result == 0 && text.empty()) {
        text = "[]";
        setNotificationList(text);
    }
    return result;
}

int NotificationInfoStore::writeHistoricalData(const std::string& text)
{
    // Written beside and renamed over, so a power cut leaves the old or the new history.
    const std::string path = VeskEnvironment::path(kHistoryFile);
    if (!FileUtils::writeStringAtomic(path, text)) {
        VESK_LOG_ERROR("writeHistoricalData: can't write the history, errno=[%d]\n", errno);
        return -1;
    }
    return 0;
}

// Appends nothing: it loads the history and starts a blank one as "[]", so that the caller's parse
// gets a valid array.
int NotificationInfoStore::appendHistoricalData(std::string& text)
{
    FileUtils::readToString(VeskEnvironment::path(kHistoryFile).c_str(), text);
    if (text.empty()) {
        text = "[]";
        writeHistoricalData(text);
    }
    return 0;
}

void NotificationInfoStore::addPending(const Element& element)
{
    std::string text;
    getNotificationList(text);
    std::vector<Element> list;
    if (!StoreJson::parse(text, list)) {
        VESK_LOG_ERROR("addNotification: try catch\n");
        return;
    }
    list.push_back(element);
    std::string out;
    size_t dropped = 0;
    // A message that is not UTF-8 does not dump.
    bool dumped = StoreJson::dump(list, out);
    // Drops the oldest first until the text fits. With entries of about 300 bytes, four need about
    // 1200 and three about 900, so the fourth pushes out the first. The entry left at the end is
    // the new one; if it is too long alone, the stored list stays unchanged.
    while (dumped && out.size() > kMaxItemBytes && list.size() > 1) {
        list.erase(list.begin());
        ++dropped;
        dumped = StoreJson::dump(list, out);
    }
    if (!dumped) {
        VESK_LOG_ERROR("addNotification: try catch\n");
        return;
    }
    if (out.size() > kMaxItemBytes) {
        VESK_LOG_WARN(
            "addNotification: notification of %zu bytes too long for the pending list, not queued\n",
            out.size());
        return;
    }
    if (dropped > 0)
        VESK_LOG_WARN(
            "addNotification: pending list full, dropped the %zu oldest notification(s)\n", dropped);
    setNotificationList(out);
}

int NotificationInfoStore::addNotification(const Element& element, bool alsoPending)
{
    ListLock lock;
    if (alsoPending)
        addPending(element);

    std::string text;
    appendHistoricalData(text);
    std::vector<Element> history;
    if (!StoreJson::parse(text, history)) {
        VESK_LOG_ERROR("addNotification: try catch\n");
        // Blanking the file lets the next call start again from "[]" instead of failing on the
        // same text.
        writeHistoricalData("");
        return -1;
    }
    // At 20 entries the oldest leaves before the new one joins, so the count stays at 20.
    if (history.size() >= kHistorySize)
        history.erase(history.begin());
    history.push_back(element);
    std::string out;
    if (!StoreJson::dump(history, out)) {
        // The new element cannot be written; the history stays as it was.
        VESK_LOG_ERROR("addNotification: try catch\n");
        return -1;
    }
    return writeHistoricalData(out);
}

int NotificationInfoStore::pushNotification(const std::string& message, bool alsoPending)
{
    Element element;
    element.messageId = generateUuid();
    element.message = message;
    element.timeOut = 10000;
    element.autoCancel = true;
    element.epochTime = nowLocalEpochSeconds();
    return addNotification(element, alsoPending);
}

int NotificationInfoStore::getNotification(Element& element)
{
    ListLock lock;
    std::string text;
    getNotificationList(text);
    std::vector<Element> list;
    if (!StoreJson::parse(text, list)) {
        VESK_LOG_ERROR("getNotification: try catch\n");
        return -1;
    }
    // An empty list also returns 0; the cleared message is what tells the caller.
    if (list.empty()) {
        element.message.clear();
        return 0;
    }
    const Element newest = list.back();
    list.pop_back();
    std::string rest;
    if (!StoreJson::dump(list, rest)) {
        VESK_LOG_ERROR("getNotification: try catch\n");
        return -1;
    }
    setNotificationList(rest);
    // Only these two fields are handed over; the others keep what the caller had in them.
    element.message = newest.message;
    element.epochTime = newest.epochTime;
    return 0;
}
