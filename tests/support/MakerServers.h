#pragma once
// MakerServers: a stand-in of the maker's three servers (account, open,
// ad-event) on one LocalHttpServer (127.0.0.1, a port the system picks).
// Each server has a base URL of its own ("http://127.0.0.1:<port>/account",
// ".../open", ".../adevent"); the SDK is pointed at them through its
// settings (the account bundle's account.json, the open and ad-event server
// settings).
//
// Requests are answered, in this order of precedence, by a scripted reply
// for their server and path (one-shot replies first, then standing ones), for
// the open server's configuration request by a scripted reply for its
// request type, or by the servers' own behaviour: a small account service that keeps accounts
// (name and password digest, bound e-mail address), sessions, a picture code
// and an e-mail code (log-in, registration, look-ups, e-mail codes, binding,
// unbinding, password changes and resets checked as the real service does),
// plain success answers for the open and ad-event requests (the open
// server's configuration request: ads on, a tracking key, platform pay off,
// no ad configuration, an empty set of custom parameters), the house-ad
// list ("/vq/a/<n>/0/0" on the ad-event server: code 2000 and the items set
// with setHouseAds) and house-ad pages (GET "/pages/<name>" on the ad-event
// server: a small HTML page; pageUrl gives their address).
// Every request is logged with its JSON body parsed, for tests to query.
// Scripting and queries may come from any thread.

#include "engine/core/Value.h"
#include "tests/support/LocalHttpServer.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace e2d::test {

enum class MakerServer { Account, Open, AdEvent };

// A scripted answer.
struct MakerReply {
    int status = 200;
    std::string body;
    int delayMs = 0;   // wait before answering
    bool drop = false; // close the connection without an answer

    // 200 with the JSON text of `value`.
    static MakerReply json(const Value& value);
    // 200 with {"result": {"a": code}} (the account and house-ad envelope).
    static MakerReply code(int code);
    // 200 with a body that is not JSON.
    static MakerReply notJson();
    // 200 with an empty body.
    static MakerReply empty();
    // No answer at all: the connection is closed.
    static MakerReply dropped();
    // 200 with the JSON text of `meaning` (an object), written compact, and
    // one more member last: "padding", a string of `bytes` letters, or
    // "deep", arrays nested `depth` levels (each of which oversteps the
    // bound of a reply at 2 MB and at 500 levels).
    static MakerReply padded(const Value& meaning, size_t bytes);
    static MakerReply nested(const Value& meaning, int depth);
    // The same reply, sent after `ms` milliseconds.
    MakerReply after(int ms) const;
};

// The object {key: value}, of which replies are built.
Value object(const std::string& key, const Value& value);

// A request as the stand-in saw it.
struct MakerRequest {
    MakerServer server = MakerServer::Account;
    std::string path; // below the server's base, without the query
    std::string query;
    std::string method;
    HeaderList headers;
    std::string body;
    bool bodyIsJson = false;
    Value json; // the parsed body (NONE when it is not JSON)

    std::string header(const std::string& name) const;
    // The endpoint number of an account path "/vq/user/app/<n>/0/0"; -1 otherwise.
    int accountEndpoint() const;
};

// The account service's own state.
struct MakerAccount {
    std::string passwordDigest;
    std::string email;
};

class MakerServers {
public:
    MakerServers();
    ~MakerServers();
    MakerServers(const MakerServers&) = delete;
    MakerServers& operator=(const MakerServers&) = delete;

    bool start();
    // The same over HTTPS with this certificate and key (the base URLs then
    // start with "https://"); clients must trust the certificate.
    bool startTls(const std::string& certificateFile, const std::string& keyFile);
    void stop();

    std::string baseUrl(MakerServer server) const;
    std::string accountBase() const { return baseUrl(MakerServer::Account); }
    std::string openBase() const { return baseUrl(MakerServer::Open); }
    std::string adEventBase() const { return baseUrl(MakerServer::AdEvent); }
    // Writes <resourceRoot>/VQAccount.bundle/account.json naming the account base.
    bool writeAccountBundle(const std::string& resourceRoot) const;

    // Standing and one-shot scripts for a path of a server.
    void script(MakerServer server, const std::string& path, const MakerReply& reply);
    void scriptOnce(MakerServer server, const std::string& path, const MakerReply& reply);
    // Scripts for one request type ("rqType") of the open server's
    // configuration request, taken when no script for its path answers.
    void scriptConfig(const std::string& rqType, const MakerReply& reply);
    void scriptConfigOnce(const std::string& rqType, const MakerReply& reply);
    // The path of account endpoint n.
    static std::string accountPath(int endpoint);
    void clearScripts();

    // The items every house-ad list answers with (none at start).
    void setHouseAds(const ValueVector& items);
    // The address of the house-ad page `name`.
    std::string pageUrl(const std::string& name) const { return adEventBase() + "/pages/" + name; }

    // The account service's data.
    void addAccount(const std::string& name, const std::string& passwordDigest, const std::string& email = "");
    bool hasAccount(const std::string& name) const;
    MakerAccount account(const std::string& name) const;
    // A session token the service takes as signed in for `name`.
    std::string openSession(const std::string& name);
    bool isSessionValid(const std::string& token) const;
    void setPictureCode(const std::string& code);
    // The code every e-mail the service sends carries (endpoint 4), checked
    // by the new-password, bind and unbind requests; and the addresses the
    // service sent codes to, in order.
    void setEmailCode(const std::string& code);
    std::vector<std::string> codeAddresses() const;
    // The credentials the next one-tap registration offers.
    void setOfferedAccount(const std::string& name, const std::string& password);
    // The PNG bytes the picture-code request answers with.
    static std::string pictureCodeImage();

    // The request log.
    std::vector<MakerRequest> requests() const;
    std::vector<MakerRequest> requests(MakerServer server, const std::string& path) const;
    // The open server's configuration requests of one "rqType".
    std::vector<MakerRequest> configRequests(const std::string& rqType) const;
    size_t requestCount() const;
    bool waitForRequests(size_t count, int timeoutMs) const;

private:
    ScriptedResponse answer(const ReceivedRequest& request);
    bool split(const ReceivedRequest& request, MakerRequest& out) const;
    ScriptedResponse ownAnswer(const MakerRequest& request);
    MakerReply accountService(const MakerRequest& request);
    MakerReply openServer(const MakerRequest& request);
    MakerReply adEventServer(const MakerRequest& request);

    LocalHttpServer _server;
    mutable std::mutex _mutex;
    std::map<std::pair<MakerServer, std::string>, MakerReply> _standing;
    std::map<std::pair<MakerServer, std::string>, std::deque<MakerReply>> _once;
    std::map<std::string, MakerAccount> _accounts;
    std::map<std::string, std::string> _sessions; // token -> account name
    ValueVector _houseAds;
    std::string _pictureCode = "7364";
    std::string _emailCode = "2580";
    std::vector<std::string> _codeAddresses;
    std::string _offeredName;
    std::string _offeredPassword;
    int _serial = 0;
};

} // namespace e2d::test
