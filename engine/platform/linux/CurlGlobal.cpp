#include "engine/platform/linux/CurlGlobal.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <mutex>

namespace e2d::network {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Must come before anything else starts the TLS library: the first
        // start decides whether it registers its exit handler.
        OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

} // namespace e2d::network
