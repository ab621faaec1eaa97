#pragma once
// FileDownload: one HTTP or HTTPS download through libcurl straight into a
// file, run to its end on the calling thread. The bytes go to
// "<fileName>.part"; only a complete transfer with a status below 400 is
// renamed to fileName, anything else removes the partial file, so fileName
// never holds half a download (an earlier complete file stays until the new
// one replaces it).
//
// Like HttpTransfer it verifies the server's certificate chain and host name,
// allows only http and https (redirects included) and follows redirects. A
// transfer that moves less than lowSpeedLimit bytes per second for
// lowSpeedTime seconds fails; there is no limit on the whole transfer.
// Any thread; each download uses its own handle.

#include <functional>
#include <string>

namespace e2d::network {

struct FileDownloadRequest {
    std::string url;
    // The full path to write.
    std::string fileName;
    // PEM file of the certificates to trust instead of the system's store.
    std::string caFile;
    long lowSpeedLimit = 1; // bytes per second
    long lowSpeedTime = 5;  // seconds
    // Called on the downloading thread as bytes move (download total, received,
    // upload total, sent; totals are 0 while unknown). Optional.
    std::function<void(double downloadTotal, double downloaded, double uploadTotal, double uploaded)> progress;
};

struct FileDownloadResult {
    bool completed = false; // false: error holds the reason
    std::string error;
    long statusCode = 0;    // of the final response; 0 when none arrived
};

class FileDownload {
public:
    // Runs the download and fills `result`. Answers result->completed.
    static bool perform(const FileDownloadRequest& request, FileDownloadResult* result);
    // Where the bytes of a download to `fileName` gather until it completes.
    static std::string partialFileName(const std::string& fileName) { return fileName + ".part"; }
};

} // namespace e2d::network
