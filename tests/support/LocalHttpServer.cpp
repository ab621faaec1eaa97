/*
 * Runs the test HTTP server. listen binds a loopback socket on a port the system picks and starts
 * acceptLoop on its own thread. acceptLoop hands each accepted socket to a new thread running
 * serve. serve does the optional TLS handshake, reads and parses one request, records it under
 * _mutex, wakes waiters on _arrived, then writes the scripted reply and closes the connection.
 * _openFds lists the live sockets so that stop can shut them down. Every wait polls _stopping, so
 * stop can join all threads.
 */
#include "tests/support/LocalHttpServer.h"

#include "engine/platform/linux/CurlGlobal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace e2d::test {

namespace {

// Every wait polls in 20 ms steps, so a loop sees _stopping within about that long.
constexpr int kPollMs = 20;
// A head larger than 64 KiB is rejected only after it has been read whole.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// This also caps how far fillUntil lets the buffer grow while it searches for a marker.
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;

// Statuses not listed get the phrase "Status", so 418 is sent as "HTTP/1.1 418 Status".
const char* reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Header names match in any case, so "content-length" equals "Content-Length".
bool sameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Strips spaces and tabs at both ends only: " chunked\t" becomes "chunked", and an all-blank
// string becomes empty.
std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// One accepted socket, plain or TLS.
struct LocalHttpServer::Connection {
    // Owned by the Connection and closed by its destructor.
    int fd = -1;
    // Set by serve only when the server speaks TLS.
    SSL* ssl = nullptr;
    // Points at the server's _stopping and is dereferenced by readSome, so it must be set before
    // any read.
    const std::atomic<bool>* stopping = nullptr;

    // The TLS session is shut down before the socket under it is closed; serve removes fd from
    // _openFds before this runs.
    ~Connection()
    {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Waits for bytes; 0 when the peer closed or the server stops, -1 on error.
    ssize_t readSome(char* buffer, size_t capacity)
    {
        // A poll time-out just loops, so a stop is noticed within kPollMs.
        while (!*stopping) {
            // Bytes OpenSSL has already decrypted do not show on the socket, so poll is skipped
            // while any are pending.
            if (!(ssl && SSL_pending(ssl) > 0)) {
                pollfd poller = {fd, POLLIN, 0};
                int ready = ::poll(&poller, 1, kPollMs);
                if (ready == 0) {
                    continue;
                }
                if (ready < 0) {
                    return -1;
                }
            }
            if (ssl) {
                int n = SSL_read(ssl, buffer, static_cast<int>(capacity));
                // A TLS error and a TLS close both come back as 0, which callers treat as the end
                // of input.
                return n > 0 ? n : 0;
            }
            return ::recv(fd, buffer, capacity, 0);
        }
        return 0;
    }

    bool sendAll(const std::string& bytes)
    {
        size_t done = 0;
        // Writes may be partial, so this loops. MSG_NOSIGNAL (and the ignored SIGPIPE) turns a
        // vanished peer into a failed write instead of a signal.
        while (done < bytes.size()) {
            ssize_t n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                            : ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until `buffer` holds at least `size` bytes.
    bool fill(std::string* buffer, size_t size)
    {
        // Each read takes up to 16 KiB, so the buffer may grow past `size`.
        char chunk[16 * 1024];
        while (buffer->size() < size) {
            ssize_t n = readSome(chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            buffer->append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    // Reads until `marker` occurs at or after `from`; its position in *at.
    bool fillUntil(std::string* buffer, const char* marker, size_t from, size_t* at)
    {
        // Each round searches from `from` again and reads at least one more byte. It gives up at
        // kMaxBodyBytes or at end of input.
        while ((*at = buffer->find(marker, from)) == std::string::npos) {
            if (buffer->size() > kMaxBodyBytes || !fill(buffer, buffer->size() + 1)) {
                return false;
            }
        }
        return true;
    }
};

// "/a?b=1" gives "/a"; a target with no '?' is returned whole.
std::string ReceivedRequest::path() const
{
    return target.substr(0, target.find('?'));
}

std::string ReceivedRequest::header(const std::string& name) const
{
    for (const auto& field : headers) {
        if (sameName(field.first, name)) {
            return field.second;
        }
    }
    return std::string();
}

bool ReceivedRequest::hasHeader(const std::string& name) const
{
    return headerCount(name) > 0;
}

// Counts repeated fields, e.g. two Cookie lines give 2.
size_t ReceivedRequest::headerCount(const std::string& name) const
{
    size_t count = 0;
    for (const auto& field : headers) {
        count += sameName(field.first, name) ? 1 : 0;
    }
    return count;
}

ScriptedResponse ScriptedResponse::text(int status, const std::string& body)
{
    ScriptedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"}};
    response.body = body;
    return response;
}

// Only Location is set; the empty body gets "Content-Length: 0" when sent.
ScriptedResponse ScriptedResponse::redirect(int status, const std::string& location)
{
    ScriptedResponse response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

// stop returns at once when the server never started.
LocalHttpServer::~LocalHttpServer()
{
    stop();
}

bool LocalHttpServer::start()
{
    return listen();
}

bool LocalHttpServer::startTls(const std::string& certificateFile, const std::string& keyFile)
{
    // The context is loaded before listening, so a bad file leaves no socket open. _tls is set
    // before the accept thread starts, so serve sees it.
    e2d::network::initialiseCurlOnce(); // the TLS library started as the engine starts it
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        std::fprintf(stderr, "LocalHttpServer: cannot load %s / %s\n", certificateFile.c_str(), keyFile.c_str());
        SSL_CTX_free(context);
        return false;
    }
    _tls = context;
    return listen();
}

bool LocalHttpServer::listen()
{
    // A client that goes away mid-reply must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) {
        return false;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // 127.0.0.1 only, never another address
    // Port 0 lets the system choose; getsockname then reads the chosen port into _port.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listenFd, 64) != 0 ||
        ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    _port = ntohs(address.sin_port);
    // Cleared before the thread starts, so a server that was stopped can listen again.
    _stopping = false;
    _acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void LocalHttpServer::stop()
{
    if (_listenFd < 0) {
        return;
    }
    // The flag goes first so that every loop exits. The accept thread is joined before the
    // connection threads because acceptLoop appends to _connectionThreads until it ends.
    _stopping = true;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (int fd : _openFds) {
            ::shutdown(fd, SHUT_RDWR); // wakes reads blocked inside TLS
        }
    }
    _acceptThread.join();
    for (std::thread& thread : _connectionThreads) {
        thread.join();
    }
    _connectionThreads.clear();
    ::close(_listenFd);
    _listenFd = -1;
    // Freed only after every serve thread has joined, since serve creates sessions from it.
    SSL_CTX_free(static_cast<SSL_CTX*>(_tls));
    _tls = nullptr;
}

std::string LocalHttpServer::url(const std::string& target) const
{
    // Reads _port, which is 0 before start.
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + target;
}

void LocalHttpServer::on(const std::string& path, const ScriptedResponse& response)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A later call for the same path replaces the earlier response. Matching is on the exact path,
    // without the query.
    _routes[path] = response;
}

void LocalHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _handler = std::move(handler);
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

size_t LocalHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests.size();
}

bool LocalHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // Woken by serve after each recorded request and each failed handshake; the predicate guards
    // against spurious wake-ups.
    return _arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _requests.size() >= count; });
}

int LocalHttpServer::failedHandshakes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _failedHandshakes;
}

bool LocalHttpServer::waitForFailedHandshakes(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _failedHandshakes >= count; });
}

// With 0 ms this returns at once, false only if stopping has begun.
bool LocalHttpServer::pause(int ms) const
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!_stopping && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !_stopping;
}

void LocalHttpServer::acceptLoop()
{
    while (!_stopping) {
        pollfd poller = {_listenFd, POLLIN, 0};
        // A time-out or a poll error both retry after re-checking _stopping.
        if (::poll(&poller, 1, kPollMs) <= 0) {
            continue;
        }
        int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->stopping = &_stopping;
        // The fd and its thread are registered under the lock that stop takes when it shuts
        // sockets down.
        std::lock_guard<std::mutex> lock(_mutex);
        _openFds.push_back(fd);
        _connectionThreads.emplace_back(
            [this, c = connection.release()] { serve(std::unique_ptr<Connection>(c)); });
    }
}

// Routes win over the handler. The handler is copied under the lock and called outside it, so it
// may itself call on, setHandler or requests without deadlocking on the non-recursive mutex.
ScriptedResponse LocalHttpServer::respond(const ReceivedRequest& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto route = _routes.find(request.path());
        if (route != _routes.end()) {
            return route->second;
        }
        handler = _handler;
    }
    return handler ? handler(request) : ScriptedResponse::text(404, "not found");
}

void LocalHttpServer::serve(std::unique_ptr<Connection> connection)
{
    const int fd = connection->fd;
    auto forget = [this, fd] {
        std::lock_guard<std::mutex> lock(_mutex);
        _openFds.erase(std::remove(_openFds.begin(), _openFds.end(), fd), _openFds.end());
    };
    // A failed handshake is counted, drops the fd from _openFds and wakes waiters; the Connection
    // destructor then closes the socket.
    if (_tls) {
        connection->ssl = SSL_new(static_cast<SSL_CTX*>(_tls));
        if (!connection->ssl || SSL_set_fd(connection->ssl, fd) != 1 || SSL_accept(connection->ssl) != 1) {
            // Clears this thread's OpenSSL error queue so the failure does not linger into later
            // calls.
            ERR_clear_error();
            SSL_free(connection->ssl);
            connection->ssl = nullptr;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                ++_failedHandshakes;
                _openFds.erase(std::remove(_openFds.begin(), _openFds.end(), fd), _openFds.end());
            }
            _arrived.notify_all();
            return;
        }
    }

    // The head.
    std::string buffer;
    size_t headEnd = 0;
    // headEnd is where "\r\n\r\n" starts; with no blank line the connection is dropped unrecorded.
    if (!connection->fillUntil(&buffer, "\r\n\r\n", 0, &headEnd) || headEnd > kMaxHeadBytes) {
        forget();
        return;
    }
    ReceivedRequest request;
    {
        size_t lineEnd = buffer.find("\r\n");
        // The widths keep sscanf inside the arrays; a longer target is cut to 8191 characters.
        char method[32] = {}, target[8192] = {}, version[32] = {};
        if (std::sscanf(buffer.substr(0, lineEnd).c_str(), "%31s %8191s %31s", method, target, version) != 3) {
            forget();
            return;
        }
        request.method = method;
        request.target = target;
        request.version = version;
        size_t at = lineEnd + 2;
        // Header lines with no colon are skipped. Names are kept as sent and values are trimmed.
        while (at < headEnd) {
            size_t end = buffer.find("\r\n", at);
            std::string line = buffer.substr(at, end - at);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
            }
            at = end + 2;
        }
    }

    // The body: by length or in chunks.
    size_t bodyStart = headEnd + 4;
    const bool chunked = sameName(trim(request.header("Transfer-Encoding")), "chunked");
    // A missing or non-numeric Content-Length parses as 0, meaning no body.
    const size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    // 100 Continue is sent only when a body is expected and none of it has arrived yet.
    if ((chunked || length > 0) && sameName(request.header("Expect"), "100-continue") &&
        buffer.size() == bodyStart) {
        connection->sendAll("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (chunked) {
        // "5\r\nhello\r\n0\r\n\r\n": the size line gives 5, fill waits for lineEnd+2+5+2 bytes,
        // "hello" is appended, and `at` moves past its CRLF. The next size is 0, so the loop ends.
        size_t at = bodyStart;
        while (true) {
            size_t lineEnd = 0;
            if (!connection->fillUntil(&buffer, "\r\n", at, &lineEnd)) {
                forget();
                return;
            }
            // strtoul stops at the first non-hex character, so chunk extensions after ';' are
            // ignored.
            size_t size = std::strtoul(buffer.substr(at, lineEnd - at).c_str(), nullptr, 16);
            if (size == 0) {
                size_t end = 0;
                // The result is ignored: the request is still recorded if the trailers never
                // finish.
                connection->fillUntil(&buffer, "\r\n\r\n", at, &end); // trailers, if any
                break;
            }
            if (size > kMaxBodyBytes || !connection->fill(&buffer, lineEnd + 2 + size + 2)) {
                forget();
                return;
            }
            request.body += buffer.substr(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    } else if (length > 0) {
        if (length > kMaxBodyBytes || !connection->fill(&buffer, bodyStart + length)) {
            forget();
            return;
        }
        request.body = buffer.substr(bodyStart, length);
    }

    {
        // Recorded before the reply, so waitForRequests returns even while the response is
        // delayed.
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(request);
    }
    _arrived.notify_all();

    ScriptedResponse response = respond(request);
    // closeWithoutReply, or a stop during the delay, closes the connection with nothing sent.
    if (response.closeWithoutReply || !pause(response.delayMs)) {
        forget();
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       (response.reason.empty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    bool hasLength = false;
    for (const auto& field : response.headers) {
        head += field.first + ": " + field.second + "\r\n";
        // A scripted Content-Length or Transfer-Encoding suppresses the automatic length, and the
        // body is then sent exactly as given.
        hasLength = hasLength || sameName(field.first, "Content-Length") || sameName(field.first, "Transfer-Encoding");
    }
    if (!hasLength) {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    // With a 1000-byte body and stallAfterBodyBytes 100, the head and 100 body bytes are sent.
    // Reads are then drained until the client leaves or stop shuts the socket.
    if (response.stallAfterBodyBytes < 0) {
        connection->sendAll(head + response.body);
    } else {
        size_t sent = std::min(response.body.size(), static_cast<size_t>(response.stallAfterBodyBytes));
        if (connection->sendAll(head + response.body.substr(0, sent))) {
            char sink[4096];
            while (connection->readSome(sink, sizeof sink) > 0) {
                // Hold the connection until the client leaves or the server stops.
            }
        }
    }
    // The fd leaves _openFds before the Connection closes it.
    forget();
}

} // namespace e2d::test
