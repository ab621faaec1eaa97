#pragma once
// HttpClient: runs the game's HTTP requests. Every sendOnOwnThread starts a
// thread of its own for its request at once (there is no queue). The thread
// performs the whole transfer and posts the response to the main thread
// through the scheduler, where the request's callback gets it at the end of
// the next Scheduler::update; the response and the request are then released.
//
// Transfers verify the server's certificate and host name, follow redirects,
// limit the whole transfer to the connect time-out and bypass every cache.
// A reply outside 200-299 is not a failure: the response succeeds with its
// code and head, and an empty body. Failures (no connection, time-out, TLS,
// no thread) give a response that did not succeed, with code -1 and the reason.
//
// One process-wide instance from getInstance(); not reference-counted.
// Main thread only: request threads use only what sendOnOwnThread copied for
// them, the response they fill, and the cookie jar under its own lock.

#include <functional>
#include <memory>
#include <string>

namespace e2d {
class Scheduler;
}

namespace e2d::network {

class HttpCookie;
class HttpRequest;
class HttpResponse;

class HttpClient {
public:
    // Starts `work` on a new detached thread. False, with the reason in
    // `error`, when the system cannot start one.
    using ThreadLauncher = bool (*)(std::function<void()> work, std::string* error);

    // Process-wide settings, empty at start; change them on the main thread.
    //
    // The cookie file. When set, the next send loads the cookie jar from it;
    // the jar's first cookie that matches a request's URL is then offered to
    // the shared cookie store for that request, the cookies that responses set
    // are stored in the jar, and the jar is written back to the file when the
    // client is destroyed.
    static std::string cookieFilename;
    // A PEM file whose certificates are trusted instead of the system's
    // certificate store.
    static std::string sslCaFilename;

    // Creates the client on first use (connect time-out 30 s, read time-out 60 s).
    static HttpClient* getInstance();
    // Deletes the client; the next getInstance() makes a new one. Responses of
    // requests still running arrive later with a null client argument.
    static void destroyInstance();

    // Writes the cookie file when cookieFilename is set.
    virtual ~HttpClient();

    // Seconds. The connect time-out limits each whole transfer, connecting
    // included; 0 or less means no limit.
    void setTimeoutForConnect(int seconds) { _timeoutForConnect = seconds; }
    int getTimeoutForConnect() const { return _timeoutForConnect; }
    // Seconds. Kept for the game's scripts; no transfer uses it.
    void setTimeoutForRead(int seconds) { _timeoutForRead = seconds; }
    int getTimeoutForRead() const { return _timeoutForRead; }

    // The scheduler whose update() delivers the responses. Retained; each
    // request also keeps the scheduler it was sent with until its response has
    // been delivered. The director hands its own scheduler over here when it
    // starts (and null when it goes away); until then whoever drives the
    // frames sets it.
    void setScheduler(Scheduler* scheduler);
    Scheduler* getScheduler() const { return _scheduler; }

    // Null does nothing. Retains the request, starts its thread and returns at
    // once. The callback function of the request (or else its target's
    // selector) receives (client, response) on the main thread. When no thread
    // can be started, a failed response arrives the same way. Without a
    // scheduler the request cannot be answered: it is logged and dropped.
    // The request must not be changed until its response has arrived.
    void sendOnOwnThread(HttpRequest* request);

    // Replaces the way request threads are started (null restores the
    // default). For tests that need the system to refuse a thread.
    static void setThreadLauncher(ThreadLauncher launcher);

private:
    struct Transfer;

    HttpClient() = default;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // On the request's thread: the transfer, then the hand-over to the main thread.
    static void networkThreadAlone(const Transfer& transfer);
    // Performs the request and fills the response.
    static void processResponse(HttpResponse* response, const Transfer& transfer);
    // On the main thread: the callback, then the releases.
    static void deliver(const Transfer& transfer);
    // Loads the jar for cookieFilename when it has none for that file yet.
    // Call with the jar's lock held.
    static void loadCookieStore();

    // The jar; created by the first send after cookieFilename is set.
    static std::unique_ptr<HttpCookie> cookieStore;

    int _timeoutForConnect = 30;
    int _timeoutForRead = 60;
    Scheduler* _scheduler = nullptr; // retained
};

} // namespace e2d::network
