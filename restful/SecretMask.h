#ifndef VESK_RESTFUL_SECRETMASK_H
#define VESK_RESTFUL_SECRETMASK_H

#include <string>

// What the cloud client may log of secrets: passwords, tokens and token
// hashes show only whether they are set.
class SecretMask {
public:
    // "" for an empty secret, else "***".
    static std::string text(const std::string& secret);
    // A cloud reply for the log: the values of secret members (and of
    // {"name": <secret>, "value": ...} entries) masked; a reply that is not
    // JSON is shown cut to a bounded length, its control characters escaped.
    static std::string reply(const std::string& body);
};

#endif
