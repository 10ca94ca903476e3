#ifndef VESK_HTTPD_INFO_UPLOADNOTICE_H
#define VESK_HTTPD_INFO_UPLOADNOTICE_H

#include <string>

class DbusManagerClient;

// Pushes the outcome of an upload as a notification: the localised text of
// textId (base64 of its UTF-8 form) or, when the service has none, the
// plain fallback text.
void pushUploadNotice(DbusManagerClient* client, const std::string& textId, const std::string& fallback);

#endif
