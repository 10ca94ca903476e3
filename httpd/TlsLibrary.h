#ifndef VESK_HTTPD_TLSLIBRARY_H
#define VESK_HTTPD_TLSLIBRARY_H

#include <string>

// CivetWeb loads "libssl.so" at run time through the OpenSSL 1.1 names and
// needs SSL_get_peer_certificate, which OpenSSL 3 no longer exports. The
// small library "libveskssl.so" (its name inside is "libssl.so") supplies
// it on top of the real libssl; it is loaded before CivetWeb's TLS so that
// CivetWeb's own load finds it.
class TlsLibrary {
public:
    // Once per process; true when CivetWeb reports TLS available, else
    // false with the reason.
    static bool load(std::string& why);
};

#endif
