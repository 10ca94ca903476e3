/* The OpenSSL 1.1 name CivetWeb looks up; the rest of libssl comes from the
   real library this one links. OpenSSL 3's header maps the old name onto
   the new one as a macro, which must not rename the definition below. */
#include <openssl/ssl.h>

#undef SSL_get_peer_certificate
X509* SSL_get_peer_certificate(const SSL* ssl);

X509* SSL_get_peer_certificate(const SSL* ssl)
{
    return SSL_get1_peer_certificate(ssl);
}
