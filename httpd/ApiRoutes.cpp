// The REST API paths: exact path, whether a token is needed while the
// login page is on, and the handler. Token paths are tried in this order.
#include "httpd/ApiRoutes.h"

#include <iterator>

#include "httpd/device/ButtonsHandler.h"
#include "httpd/device/DataCollectionHandler.h"
#include "httpd/device/DataEnergyHandler.h"
#include "httpd/device/DeleteQourHander.h"
#include "httpd/device/DeviceNameHandler.h"
#include "httpd/device/HardwareInfoHandler.h"
#include "httpd/device/HistoryInfoHandler.h"
#include "httpd/device/InfoHandler.h"
#include "httpd/device/NotificationInfoHandler.h"
#include "httpd/device/OledHandler.h"
#include "httpd/device/PeripheralsHandler.h"
#include "httpd/device/PermissionHandler.h"
#include "httpd/device/RebootHandler.h"
#include "httpd/device/ResetDefaultHandler.h"
#include "httpd/info/DeviceCapabilitiesHandler.h"
#include "httpd/info/DomToWorkspaceHandler.h"
#include "httpd/info/DownloadAIHandler.h"
#include "httpd/info/DownloadBlocklyAIHandler.h"
#include "httpd/info/DownloadBlocklyHandler.h"
#include "httpd/info/FeatureSupportHandler.h"
#include "httpd/info/LanguageHandler.h"
#include "httpd/info/ListTextIdsHandler.h"
#include "httpd/info/M2MSensorHandler.h"
#include "httpd/info/NotificationHandler.h"
#include "httpd/info/RegisterHandler.h"
#include "httpd/info/SecurityHandler.h"
#include "httpd/info/SsidHandler.h"
#include "httpd/info/TimezoneHandler.h"
#include "httpd/info/UploadAIHandler.h"
#include "httpd/info/UploadBlocklyHandler.h"
#include "httpd/info/UrlHandler.h"
#include "httpd/info/WeatherForecastHandler.h"
#include "httpd/info/WifiHandler.h"
#include "httpd/info/WorkspaceToCodeHandler.h"
#include "httpd/info/network/NetworkHotspotHandler.h"
#include "httpd/info/network/NetworkWifiHandler.h"
#include "httpd/info/network/WiFiAddSsidHandler.h"
#include "httpd/info/network/WiFiStatusHandler.h"
#include "httpd/info/social_media/TelegramQueueTokensHandler.h"
#include "httpd/info/social_media/TelegramRegisterHandler.h"
#include "httpd/info/social_media/TelegramTotalTokensHandler.h"
#include "httpd/info/social_media/TelegramUnregisterHandler.h"
#include "httpd/info/social_media/TelegramWiFiHandler.h"
#include "httpd/info/user/TokenChangePasswordHandler.h"
#include "httpd/info/user/TokenLoginHandler.h"
#include "httpd/info/user/TokenLogoutHandler.h"
#include "httpd/info/user/UserHandler.h"

namespace {

// Builds one handler type with the client passed to its constructor. Each instantiation has the
// signature of ApiRoute::create, so the table can hold plain function pointers. A new handler is
// made on each call and belongs to the caller, so nothing is kept in the table between calls.
template <class Handler> std::unique_ptr<InterfaceHttp> make(DbusManagerClient* client)
{
    return std::make_unique<Handler>(client);
}

// The account handlers work on the account store, not on the client.
template <class Handler> std::unique_ptr<InterfaceHttp> makeAccountHandler(DbusManagerClient*)
{
    // The parameter is unnamed because it is not used; it is there only to match ApiRoute::create.
    // A handler listed with this factory must be constructible without arguments.
    return std::make_unique<Handler>();
}

// Each row gives the path, tokenRequired and the factory. The rows with false come first, then the
// rows with true. A new path must begin with "/api/v1" and have at least one more character, since
// ApiServer treats other paths as static files. The strings are what clients send, so changing a
// spelling or a capital changes the API. The paths are distinct; if one were repeated, find()
// would return the earlier row and the later one would not be reached through it.
const ApiRoute kRoutes[] = {
    { "/api/v1/info/user/login", false, makeAccountHandler<TokenLoginHandler> },
    { "/api/v1/info/language", false, make<LanguageHandler> },
    { "/api/v1/info/listTextIds", false, make<ListTextIdsHandler> },
    { "/api/v1/info/wifi", false, make<WifiHandler> },
    { "/api/v1/info/ssid", false, make<SsidHandler> },
    { "/api/v1/info/register", false, make<RegisterHandler> },
    { "/api/v1/info/featureSupport", false, make<FeatureSupportHandler> },
    { "/api/v1/m2m/sensor", false, make<M2MSensorHandler> },
    { "/api/v1/info/user", true, make<UserHandler> },
    { "/api/v1/info/weatherForecast", true, make<WeatherForecastHandler> },
    { "/api/v1/info/timezone", true, make<TimezoneHandler> },
    { "/api/v1/info/security", true, make<SecurityHandler> },
    { "/api/v1/network/wifi", true, make<NetworkWifiHandler> },
    { "/api/v1/network/isOnline", true, make<WiFiStatusHandler> },
    { "/api/v1/network/hasAddSssid", true, make<WiFiAddSsidHandler> },
    { "/api/v1/info/user/logout", true, makeAccountHandler<TokenLogoutHandler> },
    { "/api/v1/info/user/changePassword", true, makeAccountHandler<TokenChangePasswordHandler> },
    { "/api/v1/device/peripherals", true, make<PeripheralsHandler> },
    { "/api/v1/device/permission", true, make<PermissionHandler> },
    { "/api/v1/device/oled", true, make<OledHandler> },
    { "/api/v1/device/resetDefault", true, make<ResetDefaultHandler> },
    { "/api/v1/device/reboot", true, make<RebootHandler> },
    { "/api/v1/device/deleteQuor", true, make<DeleteQourHander> },
    { "/api/v1/device/info", true, make<InfoHandler> },
    { "/api/v1/info/url", true, make<UrlHandler> },
    { "/api/v1/device/dataCollection", true, make<DataCollectionHandler> },
    { "/api/v1/device/dataEnergy", true, make<DataEnergyHandler> },
    { "/api/v1/device/notification", true, make<NotificationInfoHandler> },
    { "/api/v1/info/network/hotspot", true, make<NetworkHotspotHandler> },
    { "/api/v1/device/buttons", true, make<ButtonsHandler> },
    { "/api/v1/device/hardwareInfo", true, make<HardwareInfoHandler> },
    { "/api/v1/device/deviceName", true, make<DeviceNameHandler> },
    { "/api/v1/device/history", true, make<HistoryInfoHandler> },
    { "/api/v1/info/social_media/telegramRegister", true, make<TelegramRegisterHandler> },
    { "/api/v1/info/social_media/telegramWiFi", true, make<TelegramWiFiHandler> },
    { "/api/v1/info/social_media/telegramUnregister", true, make<TelegramUnregisterHandler> },
    { "/api/v1/info/social_media/telegramTotalTokens", true, make<TelegramTotalTokensHandler> },
    { "/api/v1/info/social_media/telegramQueueTokens", true, make<TelegramQueueTokensHandler> },
    { "/api/v1/info/blockly/domToWorkspace", true, make<DomToWorkspaceHandler> },
    { "/api/v1/info/blockly/workspaceToCode", true, make<WorkspaceToCodeHandler> },
    { "/api/v1/info/blockly/deviceCapabilities", true, make<DeviceCapabilitiesHandler> },
    { "/api/v1/info/blockly/supportNotification", true, make<NotificationHandler> },
    { "/api/v1/update/downloadBlocklyWorkspace.vpl", true, make<DownloadBlocklyHandler> },
    { "/api/v1/update/downloadBlocklyWorkspace.ai", true, make<DownloadBlocklyAIHandler> },
    { "/api/v1/update/uploadBlocklyWorkspace", true, make<UploadBlocklyHandler> },
    { "/api/v1/update/scriptIA.ai", true, make<DownloadAIHandler> },
    { "/api/v1/update/uploadAIScript", true, make<UploadAIHandler> },
};

} // namespace

// Compares whole strings, so one path being the start of another does no harm: "/api/v1/info/user"
// and "/api/v1/info/user/login" are separate routes, and "/api/v1/info/user/" matches neither. A
// query string left on the path would also prevent a match. The pointer refers to the static
// table, so it must not be freed and stays valid while the program runs.
const ApiRoute* ApiRoutes::find(const std::string& path)
{
    for (const ApiRoute& route : kRoutes)
        if (path == route.path)
            return &route;
    // Null means that no row has this path, so callers must test the result before using create or
    // tokenRequired.
    return nullptr;
}

// First row of the table. Together with end() it lets a caller walk the rows in table order, for
// example to apply tokenRequired itself instead of looking up a single path with find().
const ApiRoute* ApiRoutes::begin()
{
    return std::begin(kRoutes);
}

// One past the last row: a bound to compare against, not to be dereferenced.
const ApiRoute* ApiRoutes::end()
{
    // The bound comes from the array's type, so adding or removing a row needs no count to be kept
    // in step.
    return std::end(kRoutes);
}
