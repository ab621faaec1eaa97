/*
 * Downloads a URL through a libcurl easy handle into the partial file beside the target, then
 * settles the outcome in a fixed order: libcurl's own code, the HTTP status, whether the bytes
 * reached the disk, and the rename over fileName. writeToFile and onProgress share one
 * DownloadState with perform, holding the open descriptor, the errno of a failed write and the
 * request whose progress callback is called. Every failure after the partial file is opened
 * removes it and fills result->error.
 */
#include "engine/platform/linux/FileDownload.h"

#include "engine/platform/linux/CurlGlobal.h"

#include "engine/platform/linux/CurlTransferOptions.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace e2d::network {

namespace {

// The first status that counts as the server's refusal.
constexpr long kFirstErrorStatus = 400;

// Handed to libcurl as both the write and the progress data; writeErrno stays 0 unless a write to
// the file failed.
struct DownloadState {
    int fd = -1;
    int writeErrno = 0;
    const FileDownloadRequest* request = nullptr;
};

// libcurl hands over chunks of up to 16 KB: they go straight to the file.
size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<DownloadState*>(user);
    const size_t length = size * count;
    size_t done = 0;
    while (done < length) {
        // write may take fewer bytes than offered, so the loop resumes from done until the whole
        // chunk is written.
        const ssize_t n = ::write(state->fd, data + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO is recorded for it.
            state->writeErrno = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done; // short: libcurl ends the transfer with a write error
}

int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
               curl_off_t uploaded)
{
    auto* state = static_cast<DownloadState*>(user);
    // Installed only when request.progress is set, so the function is never empty here.
    state->request->progress(static_cast<double>(downloadTotal), static_cast<double>(downloaded),
                             static_cast<double>(uploadTotal), static_cast<double>(uploaded));
    return 0; // never abort
}

// Closes the file, making sure its bytes reached the disk; false when any of
// them may be missing.
bool closeDurably(int fd)
{
    // fsync runs before close and its result is kept, so the answer is false if either step fails.
    const bool synced = fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace

bool FileDownload::perform(const FileDownloadRequest& request, FileDownloadResult* result)
{
    *result = FileDownloadResult();
    initialiseCurlOnce();
    const std::string partial = partialFileName(request.fileName);
    DownloadState state;
    state.request = &request;
    // Checked before open so an empty name never writes ".part" into the working folder.
    if (request.fileName.empty()) {
        result->error = "no file name to write to";
        return false;
    }
    // O_TRUNC discards whatever an earlier failed attempt left in the partial file.
    state.fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (state.fd < 0) {
        result->error = "cannot open " + partial + " for writing: " + std::strerror(errno);
        return false;
    }
    CURL* handle = curl_easy_init();
    if (!handle) {
        ::close(state.fd);
        std::remove(partial.c_str());
        result->error = "cannot create a transfer handle";
        return false;
    }

    char errorText[CURL_ERROR_SIZE] = {};
    const CURLcode setup = setCommonTransferOptions(handle, request.url, request.caFile, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    if (request.progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    }
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.lowSpeedTime);
    // A refusal's body (an error page) is not the file asked for.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);

    // A failed setup skips the transfer but still goes through cleanup, close and removal below.
    const CURLcode code = setup != CURLE_OK ? setup : curl_easy_perform(handle);
    // Read even after a failure; stays 0 when no response arrived.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result->statusCode);
    curl_easy_cleanup(handle);

    // Closed before any branch, so the descriptor is released whatever the outcome.
    const bool closed = closeDurably(state.fd);
    if (code != CURLE_OK) {
        // A short write makes libcurl report CURLE_WRITE_ERROR; the recorded errno gives the
        // actual cause.
        if (code == CURLE_WRITE_ERROR && state.writeErrno != 0) {
            result->error = "cannot write " + partial + ": " + std::strerror(state.writeErrno);
        } else {
            result->error = errorText[0] ? errorText : curl_easy_strerror(code);
        }
    } else if (result->statusCode >= kFirstErrorStatus) {
        result->error = "the server answered " + std::to_string(result->statusCode);
    } else if (!closed) {
        // errno still holds what fsync or close set in closeDurably.
        result->error = "cannot write " + partial + ": " + std::strerror(errno);
    } else if (std::rename(partial.c_str(), request.fileName.c_str()) != 0) {
        result->error = "cannot rename " + partial + " to " + request.fileName + ": " + std::strerror(errno);
    } else {
        result->completed = true;
        return true;
    }
    std::remove(partial.c_str());
    return false;
}

} // namespace e2d::network
