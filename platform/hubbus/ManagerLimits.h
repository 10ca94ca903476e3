#ifndef VESK_PLATFORM_HUBBUS_MANAGERLIMITS_H
#define VESK_PLATFORM_HUBBUS_MANAGERLIMITS_H

#include <cstddef>

// Sizes the manager service accepts, in bytes. The client library refuses
// larger values itself, so they never reach the service.
namespace ManagerLimits {

// Item keys and values, the Wi-Fi name and passphrase, text ids.
constexpr std::size_t maxItemLength = 1024;
// Texts.
constexpr std::size_t maxTextLength = 1024 * 1024;
// A priority message's text id; a map message's keys and values together.
constexpr std::size_t maxMessageLength = 1024 * 1024;

} // namespace ManagerLimits

#endif
