#ifndef VESK_HTTPD_INFO_SAVETEXTMEMBER_H
#define VESK_HTTPD_INFO_SAVETEXTMEMBER_H

#include <functional>
#include <string>

// Saves the text member `key` of a JSON body with save and answers:
// code 1 "OK" once saved, code 255 "json format" when the body is not a JSON
// object holding the member as a text (nothing is saved), and code 2
// "Text_id_httpd_002" when save fails. An empty body gets an empty reply.
void saveTextMember(const std::string& body, const std::string& key,
    const std::function<int(const std::string&)>& save, std::string& reply);

#endif
