/*
 * Reads and changes the time zone label and the flag that says whether it is set remotely, both
 * kept in one store. POST checks the body first and saves the flag; then the label comes either
 * from the store's UTC offset or from the body.
 */
#include "httpd/info/TimezoneHandler.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "common/Logger.h"
#include "httpd/info/user/BodyFields.h"
#include "records/JsonTimezoneSetting.h"

TimezoneHandler::TimezoneHandler(DbusManagerClient* client)
    : _client(client)
{
}

int TimezoneHandler::handleGet(std::string& reply)
{
    RestfulInfoStore* restful = _client->getRestfulInfoStore();
    std::string label;
    restful->getTimezoneLabel(label);
    bool remote = false;
    restful->getTimezoneIsSetByZpc(remote);
    JsonTimezoneSetting setting;
    setting.setTimezone(label);
    setting.setEnableRemote(remote);
    setting.toJson(reply);
    return 0;
}

int TimezoneHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    // A missing member takes its default; an empty body, one that is no
    // object, has a member of another type or a text no item can hold
    // changes nothing.
    if (!bodyMembersHaveTypes(body, { { "timezone", BodyType::Text }, { "enableRemote", BodyType::Bool } }))
        return -2;
    JsonTimezoneSetting setting;
    setting.parse(body);
    if (!fitsCentralItem(setting.getTimezone()))
        return -2;
    RestfulInfoStore* restful = _client->getRestfulInfoStore();
    restful->setTimezoneIsSetByZpc(setting.getEnableRemote());
    // In remote mode the posted timezone is not used, though it must still have passed the checks
    // above.
    if (setting.getEnableRemote()) {
        // Stands if the store sets no offset: 25200 / 3600 = 7 hours ahead of UTC.
        int seconds = 25200;
        restful->getUtcTimeZoneOffset(seconds);
        std::string label;
        restful->getTimezoneLabelForOffset(seconds, label);
        VESK_LOG_INFO("TimezoneHandler:: seconds==[%d] and utc_hour=[%s]\n", seconds, label.c_str());
        // An offset that has no label leaves the stored zone unchanged.
        if (!label.empty())
            restful->setTimezoneByLabel(label);
    } else {
        restful->setTimezoneByLabel(setting.getTimezone());
    }
    return 0;
}
