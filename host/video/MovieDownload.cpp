/*
 * Fetches a URL's whole body into memory for the player. One curl easy transfer is set up with the
 * common options; `take` appends each chunk to `bytes`, and `progress` stops the transfer when
 * `cancel` is set. Afterwards one reason is picked, in order: too large, cancelled, curl error,
 * then HTTP status of 400 or more.
 */
#include "host/video/MovieDownload.h"

#include "engine/platform/linux/CurlGlobal.h"
#include "engine/platform/linux/CurlTransferOptions.h"

#include <curl/curl.h>

namespace host {
namespace video {

namespace {

// A stalled transfer: less than kLowSpeedBytes a second for kLowSpeedSeconds.
constexpr long kLowSpeedBytes = 1;
// curl ends the transfer when it stays under 1 byte a second for 10 seconds.
constexpr long kLowSpeedSeconds = 10;
constexpr long kConnectSeconds = 10;

// Both callbacks receive this through their opaque pointer.
struct Transfer {
    std::vector<uint8_t>* bytes;
    const std::atomic<bool>* cancel;
    bool tooLarge = false;
};

size_t take(char* data, size_t size, size_t count, void* opaque)
{
    auto* transfer = static_cast<Transfer*>(opaque);
    const size_t length = size * count;
    // Checked before inserting, so `bytes` never passes kMostMovieBytes. Returning less than
    // `length` makes curl fail the transfer, which is why the flag is tested first below.
    if (transfer->bytes->size() + length > kMostMovieBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->bytes->insert(transfer->bytes->end(), data, data + length);
    return length;
}

int progress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<const Transfer*>(opaque);
    // A nonzero answer aborts the transfer with CURLE_ABORTED_BY_CALLBACK. A null `cancel` never
    // aborts.
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

} // namespace

bool downloadMovie(const std::string& url, std::vector<uint8_t>* bytes, std::string* why,
                   const std::atomic<bool>* cancel)
{
    e2d::network::initialiseCurlOnce();
    CURL* handle = curl_easy_init();
    if (!handle) {
        *why = "no transfer could be started";
        return false;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer{bytes, cancel};
    bytes->clear();
    CURLcode code = e2d::network::setCommonTransferOptions(handle, url, std::string(), errorText);
    if (code == CURLE_OK) {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &take);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        // Without this, curl never calls the transfer-info callback, and cancelling would not
        // work.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
        code = curl_easy_perform(handle);
    }
    // The status stays 0 when no response arrived.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    if (transfer.tooLarge) {
        *why = "larger than " + std::to_string(kMostMovieBytes >> 20) + " MB";
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        *why = "cancelled";
    } else if (code != CURLE_OK) {
        *why = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (status >= 400) {
        *why = "HTTP status " + std::to_string(status);
    } else {
        return true;
    }
    // A partial body is never handed on.
    bytes->clear();
    return false;
}

} // namespace video
} // namespace host
