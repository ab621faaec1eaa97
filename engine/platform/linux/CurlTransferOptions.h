#pragma once
// The options every transfer of ours sets on a curl handle: the target, the
// protocols allowed (HTTP and HTTPS, redirects included), the TLS checks,
// the CA file when one is given, the error text buffer, no signals (transfers
// run on worker threads) and followed redirects (16 at most).

#include <curl/curl.h>

#include <string>

namespace e2d::network {

// `errorText` (CURL_ERROR_SIZE bytes) receives curl's message of a failure.
// Answers the first failure among the options that must hold (target,
// protocols, TLS, CA file), CURLE_OK when they all took.
CURLcode setCommonTransferOptions(CURL* handle, const std::string& url, const std::string& caFile,
                                  char* errorText);

} // namespace e2d::network
