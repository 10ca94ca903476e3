#ifndef VESK_CENTRAL_NOTIFICATIONINFOSTORE_H
#define VESK_CENTRAL_NOTIFICATIONINFOSTORE_H

#include <string>

#include "records/JsonVeskNotification.h"

class DbusManagerClient;

// The pending notifications in item 852 (oldest first, taken newest first by
// the web portal) and the history of the last 20 in the HistoricalData file.
// Additions from several programs are serialised by a lock file.
class NotificationInfoStore {
public:
    using Element = JsonVeskNotification::JsonVeskNotificationElement;

    explicit NotificationInfoStore(DbusManagerClient* client);
    virtual ~NotificationInfoStore();

    int setNotificationList(const std::string& text);
    // An empty item reads, and is written back, as "[]".
    int getNotificationList(std::string& text);

    int writeHistoricalData(const std::string& text);
    // Appends the history file to text; an empty history becomes "[]".
    int appendHistoricalData(std::string& text);

    // Adds to the history, and to the pending list when alsoPending is set.
    // When the pending list outgrows its item, its oldest entries are dropped.
    // -1 when the history could not be updated.
    int addNotification(const Element& element, bool alsoPending);
    int pushNotification(const std::string& message, bool alsoPending);
    // Takes the newest pending notification: its message and time go into
    // element; an empty list gives an empty message.
    int getNotification(Element& element);

private:
    void addPending(const Element& element);

    DbusManagerClient* _pClient;
};

#endif
