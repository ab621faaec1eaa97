#pragma once
// LocalHttpServer: a small threaded HTTP/1.1 server on 127.0.0.1 for tests
// of code that talks HTTP. It listens on a port the system picks, records
// every request it receives and answers each with a scripted response: a
// status, header fields and a body, optionally after a delay, stalling part
// way through the body, or redirecting. With a certificate and key it speaks
// HTTPS instead.
//
// Each connection has its own thread and carries one exchange; every reply
// closes the connection. Scripting (on, setHandler) and the accessors may be
// used from any thread; stop() (or the destructor) ends every connection.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2d::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as it reached the server.
struct ReceivedRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string version; // "HTTP/1.1"
    HeaderList headers;  // in the order sent, names as sent
    std::string body;    // decoded when it came chunked

    // The path part of the target (before any '?').
    std::string path() const;
    // The value of the first field of that name (any case); "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // How many fields of that name (any case) came.
    size_t headerCount(const std::string& name) const;
};

// What the server sends back.
struct ScriptedResponse {
    int status = 200;
    std::string reason;  // empty: a standard phrase for the status
    HeaderList headers;  // sent as given; Content-Length is added unless present
    std::string body;
    int delayMs = 0;     // wait this long before sending anything
    // When 0 or more: send the head and this many body bytes, then send
    // nothing more and keep the connection open until the client leaves or
    // the server stops.
    long stallAfterBodyBytes = -1;
    // Close the connection at once without answering.
    bool closeWithoutReply = false;

    static ScriptedResponse text(int status, const std::string& body);
    // A redirect (301, 302, 303, 307 or 308) to `location`, with no body.
    static ScriptedResponse redirect(int status, const std::string& location);
};

class LocalHttpServer {
public:
    using Handler = std::function<ScriptedResponse(const ReceivedRequest&)>;

    LocalHttpServer() = default;
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Starts listening on 127.0.0.1; false when that fails. With PEM files of
    // a certificate and its key the server speaks TLS (https URLs).
    bool start();
    bool startTls(const std::string& certificateFile, const std::string& keyFile);
    // Ends every connection and joins every thread. Called by the destructor.
    void stop();

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" (or https) followed by `target`.
    std::string url(const std::string& target) const;

    // Answers requests whose path (without query) is `path` with `response`.
    void on(const std::string& path, const ScriptedResponse& response);
    // Answers requests that no path matches; by default "404 Not Found".
    void setHandler(Handler handler);

    // Every request received so far, in arrival order (a request counts once
    // its body has arrived, before it is answered).
    std::vector<ReceivedRequest> requests() const;
    size_t requestCount() const;
    // Waits until at least `count` requests have arrived; false on time-out.
    bool waitForRequests(size_t count, int timeoutMs) const;
    // Connections whose TLS handshake failed (the client refused the certificate).
    int failedHandshakes() const;
    // Waits until at least `count` handshakes have failed; false on time-out.
    bool waitForFailedHandshakes(int count, int timeoutMs) const;

    struct Connection;

private:
    bool listen();
    void acceptLoop();
    void serve(std::unique_ptr<Connection> connection);
    ScriptedResponse respond(const ReceivedRequest& request);
    // Sleeps up to `ms`, in small steps; false when the server is stopping.
    bool pause(int ms) const;

    int _listenFd = -1;
    int _port = 0;
    void* _tls = nullptr; // SSL_CTX
    std::atomic<bool> _stopping{false};
    std::thread _acceptThread;
    std::vector<std::thread> _connectionThreads;

    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::map<std::string, ScriptedResponse> _routes;
    Handler _handler;
    std::vector<ReceivedRequest> _requests;
    std::vector<int> _openFds;
    int _failedHandshakes = 0;
};

} // namespace e2d::test
