// Adds notifications through its own client of the central service:
//   central_notification_adder <prefix> <pending> <historyOnly>
// Exit status 0 when every addition succeeded.
#include <cstdlib>
#include <string>

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string prefix = argv[1];
    const int pending = atoi(argv[2]);
    const int historyOnly = atoi(argv[3]);

    DbusManagerClient client;
    if (client.connect() != 1)
        return 3;
    NotificationInfoStore* store = client.getNotificationInfoStore();
    int failures = 0;
    for (int i = 0; i < pending; ++i)
        failures += store->pushNotification(prefix + std::to_string(i), true) != 0;
    for (int i = 0; i < historyOnly; ++i)
        failures += store->pushNotification(prefix + "h" + std::to_string(i), false) != 0;
    return failures == 0 ? 0 : 1;
}
