/*
 * Prepares a curl easy handle for a transfer. It sets the URL, allows only http and https for both
 * the first request and redirects, and turns on peer and host certificate checks. It can also make
 * one CA file the only trust anchor. The first failing required option's code is returned, and the
 * remaining options are still applied.
 */
#include "engine/platform/linux/CurlTransferOptions.h"

namespace e2d::network {

namespace {

const char* const kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 16;

} // namespace

CURLcode setCommonTransferOptions(CURL* handle, const std::string& url, const std::string& caFile,
                                  char* errorText)
{
    CURLcode setup = CURLE_OK;
    // Keeps the first error code and ignores later ones.
    auto require = [&setup](CURLcode code) {
        if (setup == CURLE_OK) {
            setup = code;
        }
    };
    // errorText must stay valid for the handle's life and hold CURL_ERROR_SIZE bytes, as libcurl
    // requires.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    require(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
    require(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols));
    require(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols));
    require(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    require(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!caFile.empty()) {
        // The file becomes the only anchor: no certificate folder besides it.
        require(curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str()));
        require(curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr));
    }
    // These three are not checked. NOSIGNAL keeps libcurl from using signals for timeouts, which
    // multi-threaded callers need; redirects are followed up to 16 times.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    return setup;
}

} // namespace e2d::network
